#include "FaceFinder.h"

#include "redact/LogLine.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace effect_kit {

DetectFn faceDetector()
{
    static std::once_flag once;
    static DetectFn detect = nullptr;
    std::call_once(once, [] {
        std::string own;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&faceDetector), &info) && info.dli_fname) {
            own = info.dli_fname;
            own = own.substr(0, own.rfind('/') == std::string::npos ? 0 : own.rfind('/'));
        }
        const std::string candidates[] = {own + "/libfacedetect.so", own + "/../../lib/libfacedetect.so",
                                          own + "/../lib/libfacedetect.so", "libfacedetect.so"};
        for (const std::string& path : candidates) {
            if (path.front() == '/' && own.empty())
                continue;
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library)
                continue;
            detect = reinterpret_cast<DetectFn>(dlsym(library, "facedetect_frontal_Optimize"));
            if (detect)
                return; // kept for the process
            dlclose(library);
        }
        logline::Print(
            logline::Stream::Err,
            "EffectManager: libfacedetect not found: no face is found for backgrounds or shaping\n");
        std::fflush(stderr);
    });
    return detect;
}

} // namespace effect_kit
