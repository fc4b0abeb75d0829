#include "utils/FirstPaint.h"

#include <QCoreApplication>
#include <QTimer>
#include <vector>

namespace {

bool g_reached = false;
std::vector<std::function<void()>> g_tasks;

void RunLater(std::function<void()> task)
{
    if (QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
    }
}

} // namespace

namespace FirstPaint {

void Then(std::function<void()> task)
{
    if (g_reached) {
        RunLater(std::move(task));
    } else {
        g_tasks.push_back(std::move(task));
    }
}

void Reached()
{
    if (g_reached) {
        return;
    }
    g_reached = true;
    std::vector<std::function<void()>> tasks;
    tasks.swap(g_tasks);
    // One turn for all: the paint in progress reaches the screen first.
    RunLater([tasks = std::move(tasks)]() {
        for (const auto& task : tasks) {
            task();
        }
    });
}

bool IsReached()
{
    return g_reached;
}

void Reset()
{
    g_reached = false;
    g_tasks.clear();
}

} // namespace FirstPaint
