#include "utils/ReadyLine.h"

#include "config/IniManager.h"

#include <QEvent>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <cstdio>

namespace {

bool g_printed = false;

// A paint before the scene has rendered shows an empty image, so the line
// waits for a paint that follows a rendered frame.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(QQuickWidget* view) : QObject(view)
    {
        connect(
            view->quickWindow(), &QQuickWindow::afterRendering, this, [this]() { m_rendered = true; },
            Qt::DirectConnection);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_rendered && !g_printed) {
            g_printed = true;
            std::fprintf(stdout, "%s\n", ReadyLine::kReadyLine);
            std::fflush(stdout);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    bool m_rendered = false;
};

} // namespace

namespace ReadyLine {

bool Enabled()
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PrintReadyLine"), QStringLiteral("0"), value);
    return value.trimmed() == QLatin1String("1");
}

void PrintWhenPainted(QQuickWidget* view)
{
    if (view == nullptr || g_printed || !Enabled()) {
        return;
    }
    new PaintWatcher(view);
}

} // namespace ReadyLine
