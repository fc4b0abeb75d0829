#pragma once

#include <string>

// The recording tool's start parameters, written once from the command line
// before any thread starts and only read afterwards.
struct SRecordToolParam
{
    std::string server_unique_id;
    std::string load_url;
    std::string log_path;
    std::string log_name;
    int cef_width = 0;
    int cef_height = 0;
    bool open_debug = false;
};

SRecordToolParam& GetRecordToolParam();

// Reads the command line into GetRecordToolParam(). Results: 0 fine; -1 no
// server id; -2 a command line the option reader refuses (an unknown
// option, a value missing, a number that is none); -3 a log name that is not
// a plain file name. Asked for help, prints it and ends the process with 0.
class RecordToolOptions
{
public:
    static constexpr int kNoServerId = -1;
    static constexpr int kBadCommandLine = -2;
    static constexpr int kBadLogName = -3;

    int Parse(int& argc, char** argv);
    // Parse without ending the process for help: sets helpText instead.
    int ParseInto(int& argc, char** argv, SRecordToolParam& param, std::string& helpText);
    static int Check(const SRecordToolParam& param);
};
