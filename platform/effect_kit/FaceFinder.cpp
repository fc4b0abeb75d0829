/*
 * Loads the face detector at run time and runs it on a shrunken copy of the luma to pick one face.
 * largestFace() gets the function from faceDetector(), lets it fill the caller's buffer and
 * returns a pointer into the detector's output, so the record must be read before that buffer is
 * freed or used for another search.
 */
#include "FaceFinder.h"

#include "redact/LogLine.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>

namespace effect_kit {

DetectFn faceDetector()
{
    static std::once_flag once;
    static DetectFn detect = nullptr;
    // A failed search is remembered as well: later calls get null without trying the paths again.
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
            // With no folder known, the first three candidates would start at the file system's
            // root, so just the bare name is left, for the loader's own search path.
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

const std::int16_t* largestFace(std::unique_ptr<std::uint8_t[]>& result, const std::uint8_t* luma, int width,
                                int height, bool landmarks, double* factor)
{
    constexpr int kDetectWidth = 320;
    DetectFn detect = faceDetector();
    if (!detect)
        return nullptr;
    if (!result)
        result.reset(new std::uint8_t[kFaceResultBytes]);
    const cv::Mat full(height, width, CV_8U, const_cast<std::uint8_t*>(luma));
    cv::Mat small;
    *factor = 1.0;
    // A 1280x720 frame gives factor 4 and is searched at 320x180; a face at x 50 there is at x 200
    // in the frame.
    if (width > kDetectWidth) {
        *factor = double(width) / kDetectWidth;
        cv::resize(full, small, cv::Size(kDetectWidth, int(height / *factor)), 0, 0, cv::INTER_AREA);
    } else {
        small = full.clone();
    }
    const int* found = detect(result.get(), small.data, small.cols, small.rows, int(small.step), 1.2f, 3,
                              std::max(24, small.cols / 10), 0, landmarks ? 1 : 0, 0);
    if (!found || found[0] <= 0)
        return nullptr;
    const auto* records = reinterpret_cast<const std::int16_t*>(found + 1);
    int best = -1;
    int bestArea = 0;
    for (int i = 0; i < found[0]; ++i) {
        const std::int16_t* r = records + i * kFaceRecordShorts;
        // Strictly greater, so records without area are passed over and the first of equals wins.
        if (r[2] * r[3] > bestArea) {
            bestArea = r[2] * r[3];
            best = i;
        }
    }
    return best < 0 ? nullptr : records + best * kFaceRecordShorts;
}

} // namespace effect_kit
