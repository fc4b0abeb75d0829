/*
 * Passes room ends and the questions about them to a single EndsLine, which the whole program
 * shares, and logs how long each end took.
 */
#include "RoomRetirement.h"

#include "log/LogManager.h"
#include "thread/EndsLine.h"

#include <chrono>

namespace roomretire {
namespace {

EndsLine& Line()
{
    // Made on first use and never deleted here, so static destruction cannot take it from a late
    // caller.
    static EndsLine* line = new EndsLine(QStringLiteral("RoomRetireThread"));
    return *line;
}

} // namespace

QThread* Thread()
{
    return Line().Thread();
}

bool Queue(const QString& name, std::function<void()> fn)
{
    // fn moves into the job, so a caller that must run it after false keeps its own copy.
    return Line().Queue(name, [fn = std::move(fn), name] {
        const auto started = std::chrono::steady_clock::now();
        fn();
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        QZ_LOG(LogLevel::Info, QStringLiteral("room end %1 done in %2 ms").arg(name).arg(tookMs));
    });
}

bool Idle()
{
    return Line().Idle();
}

quint64 Ticket()
{
    return Line().Ticket();
}

bool FinishUpTo(quint64 ticket, int timeoutMs)
{
    return Line().FinishUpTo(ticket, timeoutMs);
}

bool Finish(int timeoutMs)
{
    return Line().Finish(timeoutMs);
}

} // namespace roomretire
