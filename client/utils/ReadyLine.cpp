#include "utils/ReadyLine.h"

#include "config/IniManager.h"

#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSet>
#include <cstdio>

namespace {

bool g_printed = false;

// Distinct shared objects mapped into this process.
int MappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QSet<QByteArray> paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0) {
            continue;
        }
        const QByteArray path = line.mid(slash);
        if (path.endsWith(".so") || path.contains(".so.")) {
            paths.insert(path);
        }
    }
    return paths.size();
}

// A paint before the scene has rendered shows an empty image, so the line
// waits for a paint that follows a rendered frame.
class PaintWatcher : public QObject
{
public:
    PaintWatcher(QQuickWidget* view, bool print, std::function<void()> afterPaint)
        : QObject(view), m_print(print), m_afterPaint(std::move(afterPaint))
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
            if (m_print) {
                std::fprintf(stdout, "%s\n", ReadyLine::kReadyLine);
                std::fflush(stdout);
                // After the line, so that counting costs the start nothing,
                // and before anything the first paint lets load.
                std::fprintf(stdout, "QZClient libraries at first paint %d\n", MappedLibraries());
                std::fflush(stdout);
            }
            watched->removeEventFilter(this);
            deleteLater();
            if (m_afterPaint) {
                m_afterPaint();
            }
        }
        return false;
    }

private:
    bool m_print = false;
    std::function<void()> m_afterPaint;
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

void PrintWhenPainted(QQuickWidget* view, std::function<void()> afterPaint)
{
    if (view == nullptr || g_printed) {
        return;
    }
    new PaintWatcher(view, Enabled(), std::move(afterPaint));
}

} // namespace ReadyLine
