// The yardstick of the start-up benchmark: the least Qt widgets program,
// which prints the client's ready line when its window first paints.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>

namespace {

class Window : public QLabel
{
public:
    Window() : QLabel(QStringLiteral("Sign in")) { resize(1280, 720); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (event->type() == QEvent::Paint && !m_printed) {
            m_printed = true;
            std::fprintf(stdout, "QZClient ready\n");
            std::fflush(stdout);
        }
        return handled;
    }

private:
    bool m_printed = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return app.exec();
}
