// The speech engine's merge: recordings mixed into a background audio at
// their slices, AAC, the silent video's stream copied, MP4. FFmpeg's own
// program does the work, started without a shell and given every path as
// a "file:" address, so no name can turn into an option or a protocol.

#include "Asr.h"
#include "EngineLog.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace korbo {

namespace {

bool IsFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Seconds(int32_t ms)
{
    return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
}

} // namespace

int RunMerge(MergeJob& job)
{
    const std::size_t recordings = job.audio.empty() ? 0 : job.audio.size() - 1;
    if (job.output.empty() || job.audio.empty() || job.videos.empty() ||
        job.slices.size() != 2 * recordings) {
        KORBO_ERROR("AsrEngine::StartMergeAVToMp4", "bad arguments");
        return 1;
    }
    for (std::size_t k = 0; k < recordings; ++k) {
        if (job.slices[2 * k] < 0 || job.slices[2 * k + 1] < job.slices[2 * k]) {
            KORBO_ERROR("AsrEngine::StartMergeAVToMp4", "bad slice " + std::to_string(k));
            return 1;
        }
    }
    std::vector<std::string> inputs = job.audio;
    inputs.push_back(job.videos.front());
    for (const std::string& input : inputs) {
        if (!IsFile(input)) {
            KORBO_ERROR("AsrEngine::StartMergeAVToMp4", "cannot read " + input);
            return 2;
        }
    }
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (const std::string& input : inputs) {
        args.push_back("-i");
        args.push_back("file:" + input);
    }
    std::string graph;
    std::string mix = "[0:a]";
    for (std::size_t k = 0; k < recordings; ++k) {
        const int32_t start = job.slices[2 * k];
        const int32_t length = job.slices[2 * k + 1] - start;
        const std::string label = "[r" + std::to_string(k) + "]";
        graph += "[" + std::to_string(k + 1) + ":a]atrim=duration=" + Seconds(length) +
                 ",adelay=" + std::to_string(start) + ":all=1" + label + ";";
        mix += label;
    }
    graph += mix + "amix=inputs=" + std::to_string(recordings + 1) + ":duration=first:normalize=0,apad[a]";
    const std::string video = std::to_string(inputs.size() - 1) + ":v:0";
    for (const std::string& arg :
         {std::string("-filter_complex"), graph, std::string("-map"), std::string("[a]"), std::string("-map"),
          video, std::string("-c:v"), std::string("copy"), std::string("-c:a"), std::string("aac"),
          std::string("-shortest"), std::string("-f"), std::string("mp4"), "file:" + job.output}) {
        args.push_back(arg);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        KORBO_ERROR("AsrEngine::StartMergeAVToMp4", "cannot start ffmpeg");
        return 3;
    }
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                KORBO_INFO("AsrEngine::StartMergeAVToMp4", "wrote " + job.output);
                return 0;
            }
            KORBO_ERROR("AsrEngine::StartMergeAVToMp4", "ffmpeg failed");
            return 3;
        }
        if (done < 0) {
            return 3;
        }
        if (job.stop.load()) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            return 4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace korbo
