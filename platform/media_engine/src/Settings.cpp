#include "Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korbo {
namespace {

using nlohmann::json;

const char* const kFaults[] = {"deviceMissing", "deviceUnplugged", "initializeFail", "joinRefused",
                               "joinTimeout", "sessionLost", "enterError", "crash",
                               // the speech engine: onCall "AsrInitialize", "AsrStart" or
                               // "AsrRecording" (the recording fails after its start)
                               "asrFail"};

bool ReadDevices(const json& root, const char* key, std::vector<QZ::Media::DeviceInfo>* out,
                 std::string* error)
{
    if (!root.contains(key)) {
        return true;
    }
    const json& list = root.at(key);
    if (!list.is_array()) {
        *error = std::string(key) + " must be an array";
        return false;
    }
    out->clear();
    for (const json& d : list) {
        if (!d.is_object() || !d.contains("id") || !d.at("id").is_string()) {
            *error = std::string(key) + ": each device needs a text id";
            return false;
        }
        out->push_back({d.at("id").get<std::string>(), d.value("name", d.at("id").get<std::string>())});
    }
    return true;
}

// "WxH", both even (I420) and within what the coders take.
bool ReadCameraSize(const json& root, Settings* s, std::string* error)
{
    if (!root.contains("cameraSize")) {
        return true;
    }
    const json& value = root.at("cameraSize");
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    const size_t x = text.find('x');
    const auto number = [](const std::string& digits) {
        return !digits.empty() && digits.size() <= 4 &&
                       digits.find_first_not_of("0123456789") == std::string::npos
                   ? std::stoi(digits)
                   : -1;
    };
    const int width = x == std::string::npos ? -1 : number(text.substr(0, x));
    const int height = x == std::string::npos ? -1 : number(text.substr(x + 1));
    if (width < 16 || width > 1920 || height < 16 || height > 1080 || width % 2 != 0 || height % 2 != 0) {
        *error = "cameraSize must be \"WxH\" with even sizes up to 1920x1080, not " + value.dump();
        return false;
    }
    s->cameraWidth = width;
    s->cameraHeight = height;
    return true;
}

} // namespace

std::string SettingsPath()
{
    if (const char* path = std::getenv("TAVLO_MEDIA_ENGINE_CONFIG"); path != nullptr && *path != '\0') {
        return path;
    }
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        base = std::string(home) + "/.local/share";
    }
    return base + "/Tavlo/config/media_engine.json";
}

bool LoadSettings(const std::string& path, Settings* out, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        *out = Settings();
        return true;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseSettings(text.str(), out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool ParseSettings(const std::string& text, Settings* out, std::string* error)
{
    Settings s;
    try {
        const json root = json::parse(text);
        if (!root.is_object()) {
            *error = "settings must be a JSON object";
            return false;
        }
        if (root.contains("relay")) {
            const std::string relay = root.at("relay").get<std::string>();
            const size_t colon = relay.rfind(':');
            const std::string port = colon == std::string::npos ? "" : relay.substr(colon + 1);
            if (port.empty() || port.size() > 5 ||
                port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) == 0 ||
                std::stoul(port) > 65535) {
                *error = "relay must be host:port, not \"" + relay + "\"";
                return false;
            }
            s.relayHost = relay.substr(0, colon);
            s.relayPort = static_cast<uint16_t>(std::stoul(port));
        }
        // Settings that name the signalling service take its road unless
        // they ask for the relay.
        if (root.contains("strell") && !root.contains("road")) {
            s.road = Settings::Road::Strell;
        }
        if (root.contains("road")) {
            const std::string road = root.at("road").get<std::string>();
            if (road != "relay" && road != "strell") {
                *error = "road must be \"relay\" or \"strell\", not \"" + road + "\"";
                return false;
            }
            s.road = road == "strell" ? Settings::Road::Strell : Settings::Road::Relay;
        }
        if (root.contains("strell")) {
            const json& strell = root.at("strell");
            if (!strell.is_object()) {
                *error = "strell must be an object";
                return false;
            }
            s.strellLbs = strell.value("lbs", s.strellLbs);
            s.strellTimeoutMs = strell.value("timeoutMs", s.strellTimeoutMs);
            if (s.strellTimeoutMs < 100 || s.strellTimeoutMs > 120000) {
                *error = "strell.timeoutMs must lie within 100 and 120000";
                return false;
            }
        }
        if (s.road == Settings::Road::Strell && s.strellLbs.empty()) {
            *error = "the strell road needs strell.lbs";
            return false;
        }
        if (!ReadDevices(root, "cameras", &s.cameras, error) ||
            !ReadDevices(root, "microphones", &s.microphones, error) ||
            !ReadDevices(root, "speakers", &s.speakers, error)) {
            return false;
        }
        s.toneHz = root.value("toneHz", s.toneHz);
        if (root.contains("microphones")) {
            for (const json& d : root.at("microphones")) {
                if (!d.contains("toneHz")) {
                    continue;
                }
                const json& tone = d.at("toneHz");
                if (!tone.is_number() || tone.get<double>() <= 0 || tone.get<double>() >= 8000) {
                    *error = "microphones: toneHz must be a number within 0 and 8000";
                    return false;
                }
                s.micToneHz.emplace_back(d.at("id").get<std::string>(), tone.get<double>());
            }
        }
        s.toneAmplitude = root.value("toneAmplitude", s.toneAmplitude);
        s.asrMicrophone = root.value("asrMicrophone", s.asrMicrophone);
        s.noiseAmplitude = root.value("noiseAmplitude", s.noiseAmplitude);
        s.toneBursts = root.value("toneBursts", s.toneBursts);
        if (s.noiseAmplitude < 0 || s.noiseAmplitude > 1) {
            *error = "noiseAmplitude must lie within 0 and 1";
            return false;
        }
        s.frameRate = root.value("frameRate", s.frameRate);
        s.unpaced = root.value("unpaced", s.unpaced);
        s.videoKbps = root.value("videoKbps", s.videoKbps);
        s.joinTimeoutMs = root.value("joinTimeoutMs", s.joinTimeoutMs);
        s.lostAfterMs = root.value("lostAfterMs", s.lostAfterMs);
        s.ioTimeoutMs = root.value("ioTimeoutMs", s.ioTimeoutMs);
        if (!ReadCameraSize(root, &s, error)) {
            return false;
        }
        s.cameraPicture = root.value("cameraPicture", s.cameraPicture);
        s.cameraFrames = root.value("cameraFrames", s.cameraFrames);
        if (s.toneHz <= 0 || s.toneHz >= 8000 || s.toneAmplitude < 0 || s.toneAmplitude > 1 ||
            s.frameRate < 1 || s.frameRate > 60 || s.videoKbps < 50 || s.videoKbps > 20000 ||
            s.joinTimeoutMs < 100 || s.lostAfterMs < 500 || s.ioTimeoutMs < 100 || s.ioTimeoutMs > 60000) {
            *error = "toneHz, toneAmplitude, frameRate, videoKbps, joinTimeoutMs, lostAfterMs or ioTimeoutMs "
                     "out of range";
            return false;
        }
        if (root.contains("encoders")) {
            const json& e = root.at("encoders");
            s.codecs.h264 = e.value("h264", s.codecs.h264);
            s.codecs.vp8 = e.value("vp8", s.codecs.vp8);
            s.codecs.opus = e.value("opus", s.codecs.opus);
        }
        if (root.contains("faults")) {
            for (const json& f : root.at("faults")) {
                FaultRule rule;
                rule.fault = f.at("fault").get<std::string>();
                rule.onCall = f.value("onCall", std::string());
                rule.atMs = f.value("atMs", int64_t(-1));
                rule.count = f.value("count", 0);
                rule.kind = f.value("kind", 0);
                bool known = false;
                for (const char* name : kFaults) {
                    known = known || rule.fault == name;
                }
                if (!known || (rule.onCall.empty() == (rule.atMs < 0)) || rule.count < 0 ||
                    (rule.kind != 0 && rule.kind != 8 && rule.kind != 12)) {
                    *error = "fault \"" + rule.fault +
                             "\" needs a known name, one of atMs or onCall and a kind of 8 or 12 if any";
                    return false;
                }
                s.faults.push_back(rule);
            }
        }
    } catch (const std::exception& e) {
        *error = std::string("settings do not parse: ") + e.what();
        return false;
    }
    *out = s;
    return true;
}

} // namespace korbo
