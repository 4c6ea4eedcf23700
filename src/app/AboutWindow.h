#pragma once
// TfrmAbout: names the program and its version; shown once at the end of
// start-up. "Devam!" or releasing Escape closes it.
#include <QDialog>

class QLabel;
class QPushButton;

namespace medrova::app {

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    void setVersionLine(const QString &text);
    QString versionLine() const;

    QLabel *versionLabel() const { return m_versionLabel; }
    QPushButton *continueButton() const { return m_button; }

public slots:
    void SCButton1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The window sees key releases before its controls; true when handled.
    bool FormKeyUp(QKeyEvent *event);

    QLabel *m_versionLabel = nullptr;
    QPushButton *m_button = nullptr;
};

} // namespace medrova::app
