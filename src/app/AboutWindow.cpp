/*
 * Builds a fixed-size modal about box whose children sit at absolute positions, shows a painted
 * logo and a caller-set version line, and centres itself on the primary screen. The continue
 * button accepts; Escape rejects, but only when released. The default button has focus and sees
 * key events first, so an event filter on it and the dialog's own key handlers both route through
 * FormKeyUp. The Escape press is swallowed in both places, and only the release closes the dialog.
 * paintEvent draws a grey outline on top of the base painting.
 */
#include "AboutWindow.h"

#include "AppArt.h"
#include "UiFonts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {
namespace {

// No layout is used, so the separator and notice take their widths, and the notice its height,
// from this size.
constexpr QSize clientSize(389, 175);

void centreOnDesktop(QWidget *window)
{
    // With no primary screen the window keeps its position. Only the client size is centred, not
    // the frame.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"Hakkında"_s);
    setAccessibleName(u"Hakkında"_s);
    setFont(tahomaFont(9));
    // Set before centring, so centreOnDesktop measures the final size.
    setFixedSize(clientSize);
    setModal(true);

    auto *logo = new QLabel(this);
    logo->setObjectName(u"Logo"_s);
    logo->setGeometry(130, 3, 128, 54);
    logo->setPixmap(medrovaLogo(QSize(128, 54)));
    logo->setAccessibleName(u"Medrova"_s);

    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(u"VersionLabel"_s);
    m_versionLabel->setGeometry(8, 59, 369, 23);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel->setFont(tahomaPixelFont(19, true));
    QPalette navyText = m_versionLabel->palette();
    navyText.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_versionLabel->setPalette(navyText);

    auto *separator = new QFrame(this);
    separator->setObjectName(u"Separator"_s);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // 389 - 8 = 381 px wide starting at x = 4, leaving 4 px on each side.
    separator->setGeometry(4, 88, clientSize.width() - 8, 2);

    m_button = new QPushButton(u"Devam!"_s, this);
    m_button->setObjectName(u"SCButton1"_s);
    m_button->setAccessibleName(u"Devam!"_s);
    m_button->setGeometry(148, 128, 93, 25);
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &TfrmAbout::SCButton1Click);
    // As the focused default button, it receives key events first, so they reach this dialog's
    // eventFilter before the button acts on them.
    m_button->installEventFilter(this);

    auto *notice = new QLabel(u"Kirvo Yazılım · Eczane e-fatura aktarım modülü"_s, this);
    notice->setObjectName(u"NoticeLabel"_s);
    notice->setFont(tahomaFont(8));
    notice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // 175 - 157 - 2 = 16 px tall, ending 2 px above the bottom edge.
    notice->setGeometry(4, 157, clientSize.width() - 8, clientSize.height() - 157 - 2);

    centreOnDesktop(this);
}

void TfrmAbout::setVersionLine(const QString &text)
{
    m_versionLabel->setText(text);
    m_versionLabel->setAccessibleName(text);
}

QString TfrmAbout::versionLine() const
{
    return m_versionLabel->text();
}

void TfrmAbout::SCButton1Click()
{
    accept();
}

bool TfrmAbout::FormKeyUp(QKeyEvent *event)
{
    // Auto-repeat releases from a held Escape are passed on, so only the real release closes the
    // window.
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat())
        return false;
    reject();
    return true;
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && FormKeyUp(static_cast<QKeyEvent *>(event)))
        return true;
    // The press alone does not close the window: only the release does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::keyPressEvent(QKeyEvent *event)
{
    // Accepting the event stops QDialog's own Escape handling, which would reject on the press.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAbout::keyReleaseEvent(QKeyEvent *event)
{
    if (!FormKeyUp(event))
        QDialog::keyReleaseEvent(event);
}

void TfrmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(128, 128, 128));
    // Shrunk by one pixel so the 1-px pen stays inside: for 389 × 175 the outline runs from (0,0)
    // to (388,174).
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace medrova::app
