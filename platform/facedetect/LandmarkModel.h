#pragma once

// dlib's 68-point landmark model (a cascade of regression forests) in a flat
// form that is used where it lies: the build prepares the file once, and
// every process maps it read-only and shared, so the clients of one machine
// hold its pages once between them (dlib's own reading makes some 70 MB of
// small heap blocks in each process). The leaves are kept as 16-bit steps of
// a scale of their own (under a tenth of a pixel from dlib's points); the
// rest of the prediction is dlib's own code.
//
// Threads: Predict may be called from any thread; the model is read-only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace facedetect {

struct LandmarkPoint
{
    long x = 0;
    long y = 0;
};

class LandmarkModel
{
public:
    // The prepared file, mapped; or dlib's own model file, read and put
    // into the flat form in this process's memory. Null, with the reason in
    // *error, when the file is missing or not a sound model.
    static std::unique_ptr<LandmarkModel> Open(const std::string& path, std::string* error);
    ~LandmarkModel();
    LandmarkModel(const LandmarkModel&) = delete;
    LandmarkModel& operator=(const LandmarkModel&) = delete;

    unsigned long Parts() const;
    // True when the model lies in a shared mapping of a prepared file.
    bool Mapped() const { return m_mapped; }

    // The parts' points for the face box (inclusive corners) in an 8-bit
    // grey picture, as dlib's shape predictor finds them.
    std::vector<LandmarkPoint> Predict(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                                       long left, long top, long right, long bottom) const;

private:
    struct Layout;
    LandmarkModel() = default;
    bool Parse(std::string* error);

    const std::uint8_t* m_bytes = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    std::vector<std::uint8_t> m_own; // the flat form made from dlib's file
    std::unique_ptr<Layout> m_layout;
};

// The flat form of dlib's model file datPath; empty, with *error, when it
// cannot be read.
std::vector<std::uint8_t> FlattenLandmarkModel(const std::string& datPath, std::string* error);

// Writes the flat form of datPath to outPath (through a temporary file
// renamed over it).
bool PrepareLandmarkModel(const std::string& datPath, const std::string& outPath, std::string* error);

} // namespace facedetect
