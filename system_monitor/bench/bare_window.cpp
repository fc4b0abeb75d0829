// The bare program the monitor's idle cost is measured beside: one small
// frameless window on top, as the ball is, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.resize(142, 170);
    window.show();
    return app.exec();
}
