#pragma once

// The kit's face shaping over the 68 landmark points libfacedetect finds:
// warps (bigger eyes, a slimmer face, a narrower jaw, a longer chin, a
// higher forehead) and local touches (whiter teeth, brighter eyes, lighter
// shadows under the eyes, softer smile folds). Each works within a reach
// of its landmarks that scales with the face; the rest of the frame is
// left as it was.
//
// Threads: one object is used from one thread at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

namespace effect_kit {

// Intensities 0..1; 0 leaves the feature alone.
struct ShapeAmounts
{
    float eyes = 0;     // Internal_Deform_Eye
    float face = 0;     // Internal_Deform_Face, Internal_Deform_Overall
    float jaw = 0;      // Internal_Deform_Zoom_Jawbone
    float chin = 0;     // Internal_Deform_Chin
    float forehead = 0; // Internal_Deform_Forehead
    float teeth = 0;    // BEF_BEAUTY_WHITEN_TEETH
    float eyeLight = 0; // BEF_BEAUTY_BRIGHTEN_EYE
    float pouch = 0;    // BEF_BEAUTY_REMOVE_POUCH
    float folds = 0;    // BEF_BEAUTY_SMILES_FOLDS

    bool any() const
    {
        return eyes > 0 || face > 0 || jaw > 0 || chin > 0 || forehead > 0 || teeth > 0 || eyeLight > 0 ||
               pouch > 0 || folds > 0;
    }
};

using Landmarks = std::array<cv::Point2f, 68>;

class FaceShaper
{
public:
    FaceShaper();
    ~FaceShaper();

    // Shapes the largest face of an I420 frame (even sizes) in place; false
    // when no face was found lately and the frame was left as it was.
    bool apply(std::uint8_t* i420, int width, int height, const ShapeAmounts& amounts);
    // The same on landmarks the caller found.
    static void shape(std::uint8_t* i420, int width, int height, const Landmarks& points,
                      const ShapeAmounts& amounts);

private:
    bool findLandmarks(const std::uint8_t* luma, int width, int height, Landmarks* points);

    std::unique_ptr<std::uint8_t[]> m_result;
    Landmarks m_last{};
    int m_framesSinceFace = 1 << 20;
    bool m_reportedNoFace = false;
};

} // namespace effect_kit
