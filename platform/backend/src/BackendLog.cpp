#include "BackendLog.h"

#include "redact/SecretText.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>
#include <iostream>
#include <mutex>

namespace backend {

void Log(const std::string& where, const std::string& rawText)
{
    std::string text = rawText;
    redact::MaskInPlace(text);
    static std::mutex lock;
    const std::string time = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%d %H:%M:%S.%i");
    std::lock_guard<std::mutex> g(lock);
    std::cerr << '[' << time << "] [" << where << "] " << text << std::endl;
}

} // namespace backend
