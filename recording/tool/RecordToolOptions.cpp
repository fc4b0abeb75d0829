/*
 * Turns the command line into the one shared SRecordToolParam and checks the result. Parse() calls
 * ParseInto() on the shared object, and ParseInto() ends with Check(), so one int carries both
 * reader errors and rule violations. A help request travels separately, as a non-empty helpText.
 */
#include "RecordToolOptions.h"

#include "redact/LogLine.h"

#include <cstdio>
#include <cstdlib>
#include <cxxopts.hpp>

SRecordToolParam& GetRecordToolParam()
{
    // Every caller gets this same object, created at the first call.
    static SRecordToolParam param;
    return param;
}

int RecordToolOptions::ParseInto(int& argc, char** argv, SRecordToolParam& param, std::string& helpText)
{
    // The option reader throws for bad input; the catch turns that into kBadCommandLine.
    try {
        cxxopts::Options options("QZRecordTool", "");
        options.add_options()("server_unique_id", "server unique id ,default is empty.",
                              cxxopts::value<std::string>()->default_value(""), "")(
            "load_url", "Specify the load url", cxxopts::value<std::string>()->default_value(""),
            "")("log_path", "Specify the log path ", cxxopts::value<std::string>()->default_value(""), "")(
            "log_name", "Specify the log name ", cxxopts::value<std::string>()->default_value(""),
            "")("cef_width", "Specify the cef width ", cxxopts::value<int>()->default_value("1280"),
                "")("cef_height", "Specify the cef height ", cxxopts::value<int>()->default_value("720"),
                    "")("open_debug", "Specify the open debug ", cxxopts::value<int>()->default_value("0"),
                        "")("help", "Print the options and end");
        const cxxopts::ParseResult result = options.parse(argc, argv);
        // Returns before param is touched and without Check(), so help works without a server id.
        if (result.count("help") > 0) {
            helpText = options.help();
            return 0;
        }
        param.server_unique_id = result["server_unique_id"].as<std::string>();
        param.load_url = result["load_url"].as<std::string>();
        param.log_path = result["log_path"].as<std::string>();
        param.log_name = result["log_name"].as<std::string>();
        param.cef_width = result["cef_width"].as<int>();
        param.cef_height = result["cef_height"].as<int>();
        // Only 1 turns it on; 0 and 2 both give false.
        param.open_debug = result["open_debug"].as<int>() == 1;
    } catch (const std::exception& error) {
        logline::Line(logline::Stream::Out, std::string("Command line refused: ") + error.what());
        return kBadCommandLine;
    }
    return Check(param);
}

int RecordToolOptions::Parse(int& argc, char** argv)
{
    std::string helpText;
    const int result = ParseInto(argc, argv, GetRecordToolParam(), helpText);
    if (!helpText.empty()) {
        logline::Line(logline::Stream::Out, helpText);
        std::exit(0);
    }
    return result;
}

int RecordToolOptions::Check(const SRecordToolParam& param)
{
    // An option left out arrives here as its default, the empty string, so a missing id and an
    // empty one get the same result.
    if (param.server_unique_id.empty() || param.server_unique_id.find('/') != std::string::npos) {
        return kNoServerId;
    }
    // The log file is log_path/log_name: the name may not lead elsewhere.
    if (param.log_name.find('/') != std::string::npos || param.log_name == ".." || param.log_name == ".") {
        return kBadLogName;
    }
    return 0;
}
