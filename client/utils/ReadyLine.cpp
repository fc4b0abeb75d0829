#include "utils/ReadyLine.h"

#include "config/IniManager.h"
#include "redact/LogLine.h"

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
QSet<QByteArray> MappedLibraries()
{
    QSet<QByteArray> paths;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return paths;
    }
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
    return paths;
}

// A paint before the scene has rendered shows an empty image, so the line
// waits for a paint that follows a rendered frame. The view handles that
// paint here before the line is printed: a start ends once its first page
// is painted, not when the paint is about to begin.
class PaintWatcher : public QObject
{
public:
    PaintWatcher(QQuickWidget* view, int print, std::function<void()> afterPaint)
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
            watched->removeEventFilter(this);
            watched->event(event);
            if (m_print > 0) {
                logline::Print(logline::Stream::Out, "%s\n", ReadyLine::kReadyLine);
                std::fflush(stdout);
                // After the line, so that counting costs the start nothing,
                // and before anything the first paint lets load.
                const QSet<QByteArray> libraries = MappedLibraries();
                logline::Print(logline::Stream::Out, "QZClient libraries at first paint %d\n",
                               libraries.isEmpty() ? -1 : static_cast<int>(libraries.size()));
                if (m_print > 1) {
                    for (const QByteArray& path : libraries) {
                        logline::Print(logline::Stream::Out, "%s %s\n", ReadyLine::kLibraryLine,
                                       path.constData());
                    }
                    logline::Print(logline::Stream::Out, "%s\n", ReadyLine::kLibrariesEnd);
                }
                std::fflush(stdout);
            }
            deleteLater();
            if (m_afterPaint) {
                m_afterPaint();
            }
            return true;
        }
        return false;
    }

private:
    int m_print = 0;
    std::function<void()> m_afterPaint;
    bool m_rendered = false;
};

} // namespace

namespace ReadyLine {

int Level()
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PrintReadyLine"), QStringLiteral("0"), value);
    const int level = value.trimmed().toInt();
    return level == 1 || level == 2 ? level : 0;
}

bool Enabled()
{
    return Level() > 0;
}

void PrintWhenPainted(QQuickWidget* view, std::function<void()> afterPaint)
{
    if (view == nullptr || g_printed) {
        return;
    }
    new PaintWatcher(view, Level(), std::move(afterPaint));
}

} // namespace ReadyLine
