#include "LandmarkModel.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "facedetect/facedetect.h"
#include "redact/LogLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/core/base.hpp>
#include <opencv2/objdetect.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultCascadeFolder = "/usr/share/opencv4/haarcascades";
constexpr const char* kDefaultLandmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
// The flat form of Debian's model that the build prepares, below the top of
// the program layout.
constexpr const char* kPreparedLandmarkModel = FACEDETECT_PREPARED_LANDMARKS;
constexpr const char* kFrontal = "haarcascade_frontalface_default.xml";
constexpr const char* kFrontalAlt2 = "haarcascade_frontalface_alt2.xml";
constexpr const char* kProfile = "haarcascade_profileface.xml";

// The cascades' boxes run from the forehead to below the chin and are wider
// than the face; the landmark model and the decorations want the face
// itself. Reported box: this share of the cascade's width, centred, moved
// down by kBoxDrop of its height.
constexpr double kBoxShare = 0.70;
constexpr double kBoxDrop = 0.125;

enum class Kind
{
    Frontal,
    Surveillance,
    Multiview,
};

std::mutex g_lock;
std::set<std::string> g_reported; // missing files already logged
std::unique_ptr<cv::CascadeClassifier> g_cascades[3];

// Opened on the first detection that wants landmarks, under g_lock; given
// back by facedetect_release_landmarks.
bool g_modelTried = false;
std::unique_ptr<facedetect::LandmarkModel> g_model;

// Anchors dladdr to this library's code.
void ThisLibraryAnchor() {}

void ReportMissing(const std::string& what, const std::string& path)
{
    if (g_reported.insert(path).second) {
        logline::Print(logline::Stream::Err, "libfacedetect: cannot read the %s \"%s\": no faces from it\n",
                       what.c_str(), path.c_str());
    }
}

std::string Setting(const char* key, const char* fallback)
{
    std::string value = avrt::ReadIni(avrt::AppFolders::SettingsIniPath(), key, "");
    return value.empty() ? std::string(fallback) : value;
}

// The cascade of that file, read on first use; null when it does not load.
cv::CascadeClassifier* Cascade(int slot, const char* file)
{
    if (!g_cascades[slot]) {
        const std::string path = Setting("FaceDetect/Cascade", kDefaultCascadeFolder) + "/" + file;
        auto cascade = std::make_unique<cv::CascadeClassifier>();
        bool loaded = false;
        try {
            loaded = std::ifstream(path).good() && cascade->load(path);
        } catch (const cv::Exception&) {
            loaded = false;
        }
        if (!loaded) {
            ReportMissing("cascade", path);
            return nullptr;
        }
        // A search of a 640x480 picture a few times a second, beside a
        // class's media: spread over every processor, its workers' hand-
        // overs and spinning cost more processor time than the search.
        cv::setNumThreads(1);
        g_cascades[slot] = std::move(cascade);
    }
    return g_cascades[slot].get();
}

// The setting's file (the prepared form or dlib's own), else the file the
// build prepared beside this library, else Debian's.
std::string LandmarkModelPath()
{
    const std::string set = Setting("FaceDetect/Landmarks", "");
    if (!set.empty()) {
        return set;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThisLibraryAnchor), &info) != 0 && info.dli_fname != nullptr) {
        std::string folder(info.dli_fname);
        folder.erase(folder.find_last_of('/') + 1);
        const std::string prepared = folder + "../" + kPreparedLandmarkModel;
        if (std::ifstream(prepared).good()) {
            return prepared;
        }
    }
    return kDefaultLandmarkModel;
}

const facedetect::LandmarkModel* LandmarkModel()
{
    if (g_modelTried) {
        return g_model.get();
    }
    g_modelTried = true;
    const std::string path = LandmarkModelPath();
    std::string error;
    auto model = facedetect::LandmarkModel::Open(path, &error);
#if defined(__GLIBC__)
    // Reading dlib's own file leaves its freed blocks in this thread's heap.
    if (!model || !model->Mapped()) {
        malloc_trim(0);
    }
#endif
    if (model && model->Parts() == 68) {
        g_model = std::move(model);
        return g_model.get();
    }
    if (g_reported.insert(path).second) {
        logline::Print(logline::Stream::Err,
                       "libfacedetect: cannot read the landmark model \"%s\": no landmarks from it (%s)\n",
                       path.c_str(), model ? "not 68 points" : error.c_str());
    }
    return nullptr;
}

struct Found
{
    cv::Rect box;
    int neighbours = 0;
};

double Overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double shared = (a & b).area();
    const double joined = a.area() + b.area() - shared;
    return joined > 0 ? shared / joined : 0.0;
}

void Search(cv::CascadeClassifier* cascade, const cv::Mat& image, float scale, int minNeighbours,
            const cv::Size& minSize, const cv::Size& maxSize, bool mirrored, std::vector<Found>* out)
{
    if (cascade == nullptr) {
        return;
    }
    std::vector<cv::Rect> boxes;
    std::vector<int> counts;
    try {
        cascade->detectMultiScale(image, boxes, counts, scale, minNeighbours, 0, minSize, maxSize);
    } catch (const cv::Exception&) {
        return;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        cv::Rect box = boxes[i];
        if (mirrored) {
            box.x = image.cols - box.x - box.width;
        }
        bool known = false;
        for (const Found& f : *out) {
            known = known || Overlap(f.box, box) > 0.3;
        }
        if (!known) {
            out->push_back({box, i < counts.size() ? counts[i] : 0});
        }
    }
}

std::int16_t Short(long v)
{
    return static_cast<std::int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

int* Detect(Kind kind, unsigned char* result, unsigned char* gray, int width, int height, int stride,
            float scale, int minNeighbours, int minSize, int maxSize, int landmarks, int last)
{
    if (result == nullptr || gray == nullptr || width < 1 || height < 1 || stride < width) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    const cv::Mat given(height, width, CV_8UC1, gray, static_cast<std::size_t>(stride));
    // A tracking search gets the region around a face box we reported; the
    // cascade's own box is larger and reaches above it (the forehead), so
    // the region is searched with its edges repeated outwards.
    cv::Mat image = given;
    int padLeft = 0;
    int padTop = 0;
    if (last != 0) {
        padLeft = width / 5;
        padTop = height / 3;
        cv::copyMakeBorder(given, image, padTop, height / 10, padLeft, padLeft, cv::BORDER_REPLICATE);
    }
    // The limits are the reported boxes' sizes: the cascades search their own.
    const cv::Size rawMin(int(std::ceil(std::max(0, minSize) / kBoxShare)),
                          int(std::ceil(std::max(0, minSize) / kBoxShare)));
    const cv::Size rawMax =
        maxSize > 0 ? cv::Size(int(maxSize / kBoxShare), int(maxSize / kBoxShare)) : cv::Size();
    if (scale <= 1.0f) {
        scale = 1.1f;
    }
    std::vector<Found> found;
    switch (kind) {
    case Kind::Frontal:
        Search(Cascade(0, kFrontal), image, scale, minNeighbours, rawMin, rawMax, false, &found);
        break;
    case Kind::Surveillance:
        Search(Cascade(1, kFrontalAlt2), image, scale, minNeighbours, rawMin, rawMax, false, &found);
        // The stricter cascade misses some faces of small, noisy pictures
        // that the default one finds.
        if (found.empty()) {
            Search(Cascade(0, kFrontal), image, scale, minNeighbours, rawMin, rawMax, false, &found);
        }
        break;
    case Kind::Multiview: {
        Search(Cascade(1, kFrontalAlt2), image, scale, minNeighbours, rawMin, rawMax, false, &found);
        cv::CascadeClassifier* profile = Cascade(2, kProfile);
        Search(profile, image, scale, minNeighbours, rawMin, rawMax, false, &found);
        if (profile != nullptr) {
            cv::Mat flipped;
            cv::flip(image, flipped, 1);
            Search(profile, flipped, scale, minNeighbours, rawMin, rawMax, true, &found);
        }
        break;
    }
    }
    // A tracking search that found nothing tries the region once more with
    // wider edges: the cascade's scales step by the factor, and a face
    // between two steps at one framing is often found at another.
    if (found.empty() && last != 0) {
        padLeft = width / 3;
        padTop = height / 2;
        cv::copyMakeBorder(given, image, padTop, height / 5, padLeft, padLeft, cv::BORDER_REPLICATE);
        Search(Cascade(kind == Kind::Frontal ? 0 : 1, kind == Kind::Frontal ? kFrontal : kFrontalAlt2), image,
               scale, minNeighbours, rawMin, rawMax, false, &found);
        if (found.empty() && kind == Kind::Surveillance) {
            Search(Cascade(0, kFrontal), image, scale, minNeighbours, rawMin, rawMax, false, &found);
        }
    }
    // Largest first: a tracking search takes the first record.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.box.area() > b.box.area(); });
    const std::size_t count = std::min<std::size_t>(found.size(), kFaceDetectMaxRecords);
    const facedetect::LandmarkModel* model = landmarks != 0 && count > 0 ? LandmarkModel() : nullptr;
    std::int32_t n = static_cast<std::int32_t>(count);
    std::memcpy(result, &n, sizeof n);
    std::int16_t record[kFaceDetectRecordShorts];
    for (std::size_t i = 0; i < count; ++i) {
        const cv::Rect& raw = found[i].box;
        const int w = std::max(1, int(std::lround(raw.width * kBoxShare)));
        const int h = std::max(1, int(std::lround(raw.height * kBoxShare)));
        // In the searched picture, then in the caller's.
        const int px = raw.x + (raw.width - w) / 2;
        const int py = raw.y + (raw.height - h) / 2 + int(std::lround(raw.height * kBoxDrop));
        const int x = std::max(0, px - padLeft);
        const int y = std::max(0, py - padTop);
        std::memset(record, 0, sizeof record);
        record[0] = Short(x);
        record[1] = Short(y);
        record[2] = Short(std::min(w, width - x));
        record[3] = Short(std::min(h, height - y));
        record[4] = Short(found[i].neighbours);
        record[5] = 0;
        if (model != nullptr) {
            const std::vector<facedetect::LandmarkPoint> shape = model->Predict(
                image.data, image.cols, image.rows, image.step[0], px, py, px + w - 1, py + h - 1);
            for (std::size_t p = 0; p < 68 && p < shape.size(); ++p) {
                record[6 + 2 * p] = Short(shape[p].x - padLeft);
                record[7 + 2 * p] = Short(shape[p].y - padTop);
            }
        }
        std::memcpy(result + 4 + i * sizeof record, record, sizeof record);
    }
    return reinterpret_cast<int*>(result);
}

} // namespace

extern "C" {

int* facedetect_frontal_Optimize(unsigned char* result, unsigned char* gray, int width, int height,
                                 int stride, float scale, int minNeighbours, int minSize, int maxSize,
                                 int landmarks, int last)
{
    return Detect(Kind::Frontal, result, gray, width, height, stride, scale, minNeighbours, minSize, maxSize,
                  landmarks, last);
}

int* facedetect_frontal_surveillance_Optimize(unsigned char* result, unsigned char* gray, int width,
                                              int height, int stride, float scale, int minNeighbours,
                                              int minSize, int maxSize, int landmarks, int last)
{
    return Detect(Kind::Surveillance, result, gray, width, height, stride, scale, minNeighbours, minSize,
                  maxSize, landmarks, last);
}

int* facedetect_multiview_reinforce_Optimize(unsigned char* result, unsigned char* gray, int width,
                                             int height, int stride, float scale, int minNeighbours,
                                             int minSize, int maxSize, int landmarks, int last)
{
    return Detect(Kind::Multiview, result, gray, width, height, stride, scale, minNeighbours, minSize,
                  maxSize, landmarks, last);
}

int facedetect_release_landmarks(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const bool held = g_model != nullptr;
    const bool inHeap = held && !g_model->Mapped();
    g_model.reset();
    g_modelTried = false;
#if defined(__GLIBC__)
    // A model made from dlib's file lies in the heap of the thread that read
    // it, which keeps freed pages of its own.
    if (inHeap) {
        malloc_trim(0);
    }
#endif
    return held ? 1 : 0;
}

int Close_detectface(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto& cascade : g_cascades) {
        cascade.reset();
    }
    return 0;
}

} // extern "C"
