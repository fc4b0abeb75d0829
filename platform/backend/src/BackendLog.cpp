#include "BackendLog.h"

#include "redact/LogLine.h"

namespace backend {
namespace {

// "[yyyy-MM-dd hh:mm:ss.zzz] [where] text", in UTC.
const logline::LineForm kLineForm{"[%1] [%4] %3", logline::Clock::Utc};

} // namespace

void Log(const std::string& where, const std::string& text)
{
    logline::Line(logline::Stream::Err, kLineForm, logline::LineFields{{}, text, where});
}

} // namespace backend
