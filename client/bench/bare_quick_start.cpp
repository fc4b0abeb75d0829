// The second yardstick: the least Qt Quick widget program with a page of
// the sign-in page's controls, drawn in software as the client draws it.
// It prints the ready line when its first rendered frame is painted.
#include <QApplication>
#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>

namespace {

class View : public QQuickWidget
{
public:
    View()
    {
        connect(
            quickWindow(), &QQuickWindow::afterRendering, this, [this]() { m_rendered = true; },
            Qt::DirectConnection);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QQuickWidget::event(event);
        if (event->type() == QEvent::Paint && m_rendered && !m_printed) {
            m_printed = true;
            std::fprintf(stdout, "QZClient ready\n");
            std::fflush(stdout);
        }
        return handled;
    }

private:
    bool m_rendered = false;
    bool m_printed = false;
};

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    View view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bare_quick_page.qml")));
    view.resize(1280, 720);
    view.show();
    return app.exec();
}
