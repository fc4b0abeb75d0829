#include "BackendLog.h"

#include "redact/LogLine.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

namespace backend {

void Log(const std::string& where, const std::string& text)
{
    const std::string time = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%d %H:%M:%S.%i");
    logline::Line(logline::Stream::Err, '[' + time + "] [" + where + "] " + text);
}

} // namespace backend
