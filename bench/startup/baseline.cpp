// The baseline: a minimal Qt window, shown and closed as soon as it is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(659, 398);
    window.setWindowTitle(QStringLiteral("baseline"));
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
