#include "StrellAgent.h"

#include "strell/strell_api.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace strelltool {

namespace {

struct AgentState
{
    std::ostream* out = nullptr;
    std::mutex outLock;
    std::atomic<int> finished{0}; // 0 running, 1 ended by error
    int reportType = 0;
    std::string reportJson;
    bool report = false;
};

AgentState* g_state = nullptr;

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_state->outLock);
    *g_state->out << line << std::endl;
}

void OnUserState(strell_user* user, int state)
{
    Print("{\"callback\":\"user_state\",\"state\":" + std::to_string(state) + "}");
    if (state == 5) {
        strell_user_login(user);
    } else if (state == 2) {
        char buffer[256];
        const int length = strell_user_info(user, "ip", buffer, sizeof(buffer));
        Print("{\"info\":{\"ip\":" +
              Quote(length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "") + "}}");
        if (g_state->report) {
            strell_report report{g_state->reportType, g_state->reportJson.c_str()};
            strell_user_report(user, &report);
        }
    } else if (state == 4) {
        Print("{\"error\":" + std::to_string(strell_user_error(user)) + "}");
        g_state->finished = 1;
    }
}

void OnUserEvent(strell_user*, int type, int code, std::string detail)
{
    Print("{\"callback\":\"user_event\",\"type\":" + std::to_string(type) +
          ",\"code\":" + std::to_string(code) + ",\"detail\":" + Quote(detail) + "}");
}

bool ReadPassword(const std::string& path, std::string* password, std::string* error)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *error = "can not read the password file " + path;
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *error = "the password file " + path + " may be read by others (chmod 600 it)";
        return false;
    }
    std::ifstream in(path);
    if (!in || !std::getline(in, *password)) {
        *error = "can not read the password file " + path;
        return false;
    }
    return true;
}

const char* kUsage = "usage: strell-agent --lbs HOST:PORT[|HOST:PORT...] --key KEY [--password-file FILE] "
                     "[--log FILE] [--report TYPE:JSON]\n"
                     "  the password comes from FILE (mode 600) or from STRELL_AGENT_PASSWORD\n";

} // namespace

int RunStrellAgent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    strell_user_config config{};
    config.resolve_timeout_s = 10;
    std::string passwordFile;
    std::string logPath;
    AgentState state;
    state.out = &out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            err << "missing value for " << name << "\n" << kUsage;
            return 2;
        }
        const std::string& value = args[++i];
        if (name == "--lbs") {
            config.lbs_addresses = value;
        } else if (name == "--key") {
            config.key = value;
        } else if (name == "--password-file") {
            passwordFile = value;
        } else if (name == "--log") {
            logPath = value;
        } else if (name == "--report") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0 || value.find_first_not_of("0123456789") < colon) {
                err << "--report takes TYPE:JSON\n";
                return 2;
            }
            state.report = true;
            state.reportType = std::stoi(value.substr(0, colon));
            state.reportJson = value.substr(colon + 1);
        } else {
            err << "unknown option " << name << "\n" << kUsage;
            return 2;
        }
    }
    if (config.lbs_addresses.empty() || config.key.empty()) {
        err << kUsage;
        return 2;
    }
    std::string error;
    if (!passwordFile.empty()) {
        if (!ReadPassword(passwordFile, &config.password, &error)) {
            err << error << "\n";
            return 2;
        }
    } else if (const char* password = std::getenv("STRELL_AGENT_PASSWORD")) {
        config.password = password;
    } else {
        err << "no password: give --password-file or set STRELL_AGENT_PASSWORD\n";
        return 2;
    }

    // Signals are taken by this thread alone; the library's threads start
    // after the mask is set and inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    g_state = &state;
    if (strell_core_init(logPath.empty() ? nullptr : logPath.c_str(), 6, &OnUserState, &OnUserEvent, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != 0) {
        err << "can not start the signalling library\n";
        return 1;
    }
    strell_core_run();
    strell_user* user = strell_user_new(&config, 0);
    config.password.assign(config.password.size(), '\0');
    if (!user || strell_user_login(user) != 0) {
        err << "login did not start (bad --lbs list?)\n";
        strell_core_terminate();
        return 1;
    }
    while (state.finished.load() == 0) {
        timespec wait{0, 200 * 1000 * 1000};
        if (sigtimedwait(&signals, nullptr, &wait) > 0) {
            break;
        }
    }
    const int code = state.finished.load() == 1 ? 1 : 0;
    strell_user_logout(user);
    Print("{\"logout\":true}");
    strell_core_terminate();
    g_state = nullptr;
    return code;
}

} // namespace strelltool
