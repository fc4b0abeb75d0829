#include "utils/FirstPaint.h"

#include <QCoreApplication>
#include <QTimer>
#include <deque>

namespace {

bool g_reached = false;
// The tasks still to run, in order; the front one's turn is posted while
// g_running.
std::deque<std::function<void()>> g_tasks;
bool g_running = false;

void RunNext();

void PostNext()
{
    if (QCoreApplication::instance() == nullptr) {
        g_running = false;
        return;
    }
    g_running = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { RunNext(); });
}

// One task a turn: what came in meanwhile (a click, a paint, the stall
// watch's beat) is served between two of them, so the interface thread is
// held by the longest task, not by all of them together.
void RunNext()
{
    if (g_tasks.empty()) {
        g_running = false;
        return;
    }
    std::function<void()> task = std::move(g_tasks.front());
    g_tasks.pop_front();
    task();
    if (g_tasks.empty()) {
        g_running = false;
        return;
    }
    PostNext();
}

} // namespace

namespace FirstPaint {

void Then(std::function<void()> task)
{
    g_tasks.push_back(std::move(task));
    if (g_reached && !g_running) {
        PostNext();
    }
}

void Reached()
{
    if (g_reached) {
        return;
    }
    g_reached = true;
    // The paint in progress reaches the screen first.
    if (!g_tasks.empty() && !g_running) {
        PostNext();
    }
}

bool IsReached()
{
    return g_reached;
}

void Reset()
{
    g_reached = false;
    g_running = false;
    g_tasks.clear();
}

} // namespace FirstPaint
