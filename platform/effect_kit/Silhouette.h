#pragma once

// The kit's background replacement: the person's silhouette (head, neck and
// shoulders around the face libfacedetect finds) stays, the background
// picture shows around it with a soft edge. libfacedetect is opened on first
// use, from beside this library, the product's lib folder, else the system's.
//
// Threads: one object is used from one thread at a time.

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

namespace effect_kit {

class Silhouette
{
public:
    Silhouette();
    ~Silhouette();

    // BGRA picture (straight alpha) of any size; empty removes the
    // background. Where it is transparent the frame's own background stays.
    void setBackground(const cv::Mat& bgra);
    bool hasBackground() const { return !m_background.empty(); }
    // Replaces the background of an I420 frame (even sizes) in place; false
    // when no face was found lately and the frame was left as it was.
    bool apply(std::uint8_t* i420, int width, int height);

private:
    bool findFace(const std::uint8_t* luma, int width, int height, cv::Rect* face);

    cv::Mat m_background;
    cv::Mat m_backgroundI420; // m_background covering the frame size, I420
    cv::Mat m_alpha;          // its alpha at the frame size
    cv::Mat m_alphaHalf;      // and at the chroma size
    cv::Size m_cachedSize;
    std::unique_ptr<std::uint8_t[]> m_result;
    cv::Rect m_lastFace;
    int m_framesSinceFace = 1 << 20;
    bool m_reportedNoFace = false;
};

} // namespace effect_kit
