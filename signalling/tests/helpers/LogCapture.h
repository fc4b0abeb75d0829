#pragma once

#include "log/TaskLog.h"

#include <fstream>
#include <sstream>
#include <string>

namespace svctest {

// Opens the library log on the calling thread and reads back what was
// written to it since.
class LogCapture
{
public:
    explicit LogCapture(const char* name = "test")
    {
        log_.open(name);
        std::ifstream in(log_.log_path(), std::ios::binary | std::ios::ate);
        start_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    ~LogCapture() { log_.close(); }

    std::string text() const
    {
        std::ifstream in(log_.log_path(), std::ios::binary);
        in.seekg(start_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    const std::string& path() const { return log_.log_path(); }

private:
    TTaskLog log_;
    std::streamoff start_ = 0;
};

} // namespace svctest
