#include "OverlayLog.h"

#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace faceoverlay {

namespace {

std::atomic<int> g_threshold{kOverlayLogLevel};

std::uint32_t MsSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec / 1000000));
}

int ReadThreshold()
{
    const std::string text = avrt::ReadIni(avrt::AppFolders::SettingsIniPath(), "Default/LogLevel", "");
    if (text.empty()) {
        return kOverlayLogLevel;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? static_cast<int>(value) : kOverlayLogLevel;
}

} // namespace

std::string OverlayLogPath()
{
    // Two sessions opened within one millisecond would share (and mix) one
    // file: the next free millisecond keeps each session's log its own and
    // the name's form unchanged.
    const std::string dir = avrt::AppFolders::LogsDir() + "/";
    std::uint32_t stamp = MsSinceBoot();
    std::string path;
    for (int tries = 0; tries < 1000; ++tries, ++stamp) {
        char name[96] = {};
        std::snprintf(name, sizeof(name), "QZFaceSceneOverlay_%d_%u.log", static_cast<int>(::getpid()),
                      stamp);
        path = dir + name;
        if (::access(path.c_str(), F_OK) != 0) {
            break;
        }
    }
    return path;
}

std::string OpenOverlayLog()
{
    avrt::CLogBase& writer = avrt::CLogBase::GetInstance();
    if (writer.IsEnabled()) {
        return avrt::CTextConvert(writer.Path().c_str()).GetUtf8();
    }
    g_threshold.store(ReadThreshold());
    const std::string path = OverlayLogPath();
    const avrt::CTextConvert wide(path.c_str());
    writer.Start(wide.GetWide());
    return path;
}

void CloseOverlayLog()
{
    avrt::CLogBase::GetInstance().Stop();
}

bool OverlayLogOpen()
{
    return avrt::CLogBase::GetInstance().IsEnabled();
}

void OverlayLog(const char* format, ...)
{
    if (format == nullptr || kOverlayLogLevel < g_threshold.load() || !OverlayLogOpen()) {
        return;
    }
    char text[avrt::kLogLineChars] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    avrt::WriteAVRTLogA("%s", text);
}

std::string ToUtf8(const char16_t* text)
{
    return text != nullptr ? std::string(avrt::CTextConvert(text).GetUtf8()) : std::string("(null)");
}

const char* StatusName(std::int32_t status)
{
    static const char* const names[] = {"SD_OK",
                                        "SD_ReInitError",
                                        "SD_InputStyleError",
                                        "SD_PngBufferInitError",
                                        "SD_PngLoadError",
                                        "SD_DynamicPngNumError",
                                        "SD_DynamicPngFpsError",
                                        "SD_IsBusy",
                                        "SD_InputPngNumFpsError",
                                        "SD_PngSizeError",
                                        "SD_InputColorError",
                                        "SD_InterColorError",
                                        "SD_InputImageSizeError",
                                        "SD_InputImagePathError",
                                        "SD_FaceDecorateInit_Error",
                                        "SD_SceneDecorateInit_Error",
                                        "SD_NotStartPngsAddError",
                                        "SD_NotStartPngsSwitchError",
                                        "SD_NotStartPngsAddSwitchError",
                                        "SD_InputPngReject",
                                        "SD_DontDecorate",
                                        "SD_InterError",
                                        "SD_SceneInitError",
                                        "SD_LeftPointOutRang"};
    return status >= 1 && status <= 24 ? names[status - 1] : "Unknow";
}

const char* StyleName(std::int32_t kind)
{
    static const char* const names[] = {
        "FSD_LeftEar", "FSD_RightEar", "FSD_Mustache",     "FSD_Goatee",        "FSD_Nose",
        "FSD_Glasses", "FSD_Hat",      "FSD_Scene_Static", "FSD_Scene_Dynamic", "FSD_Award"};
    return kind >= 1 && kind <= 10 ? names[kind - 1] : "Unknown";
}

} // namespace faceoverlay
