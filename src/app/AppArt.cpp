/*
 * Paints the logo and the window icon with QPainter onto transparent, antialiased pixmaps; both
 * use paintCross. The logo shrinks its word's font until the word fits beside the cross, then
 * underlines it.
 */
#include "AppArt.h"

#include "UiFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {
namespace {

const QColor crossGreen(0, 150, 70);
const QColor navy(0, 0, 128);

// A plus-shaped cross filling `box`, arms one third of the box wide.
void paintCross(QPainter &painter, const QRectF &box)
{
    // For the default 128 × 54 logo the box is 44 px, so each arm is about 14.7 px wide.
    const qreal third = box.width() / 3.0;
    QPainterPath cross;
    // WindingFill plus simplified() merge the overlapping bars into one outline, so the pen skips
    // their inner edges.
    cross.setFillRule(Qt::WindingFill);
    cross.addRoundedRect(QRectF(box.left() + third, box.top(), third, box.height()), third / 4, third / 4);
    cross.addRoundedRect(QRectF(box.left(), box.top() + third, box.width(), third), third / 4, third / 4);
    painter.setPen(QPen(crossGreen.darker(130), 1));
    painter.setBrush(crossGreen);
    painter.drawPath(cross.simplified());
}

} // namespace

QPixmap medrovaLogo(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // 54 - 10 = 44 for the default size; at y = 5 this leaves 5 px above and below.
    const qreal crossSide = size.height() - 10;
    paintCross(painter, QRectF(4, 5, crossSide, crossSide));

    // For 128 × 54 the text starts at x = 54 and is 128 - 44 - 12 = 72 px wide.
    const QRectF textBox(crossSide + 10, 0, size.width() - crossSide - 12, size.height());
    // The largest size at which the word fits beside the cross.
    QFont font = tahomaPixelFont(int(size.height() * 0.42), true);
    // Starts at int(54 × 0.42) = 22 px and drops one pixel at a time; at 8 px it stops even if
    // still too wide.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(u"Medrova"_s) > textBox.width())
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.setPen(navy);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, u"Medrova"_s);

    // A thin green underline ties the word to the cross.
    painter.setPen(QPen(crossGreen, 2));
    // With 22 px kept, 27 + 22 × 0.62 ≈ 40.6.
    const qreal lineY = size.height() * 0.5 + font.pixelSize() * 0.62;
    painter.drawLine(QPointF(textBox.left(), lineY), QPointF(textBox.right() - 2, lineY));
    return pixmap;
}

QIcon medrovaWindowIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCross(painter, QRectF(1, 1, side - 2, side - 2));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace medrova::app
