// The skin smoothing pass of the face engine: an edge-preserving weighted
// mean over skin-coloured pixels inside the first face's rectangle.

#include "FaceDecorate.h"
#include "decorations/IFaceSceneOverlay.h"

#include <algorithm>
#include <cstdlib>

namespace faceoverlay {

bool IsSkinBgr(int b, int g, int r)
{
    const int cb = 500 * b - 331 * g - 169 * r;
    const int cr = 500 * r - 419 * g - 81 * b;
    return cb >= -52000 && cb <= -1000 && cr >= 4000 && cr <= 45000;
}

void FaceDecorate::SetSmoothLevel(std::int32_t level)
{
    m_smoothLevel.store(level);
    m_smoothRadius.store(2);
    switch (level) {
    case 0:
        m_smoothRadius.store(0);
        m_smoothThreshold.store(0);
        break;
    case 1:
        m_smoothThreshold.store(10);
        break;
    case 2:
        m_smoothThreshold.store(20);
        break;
    case 3:
        m_smoothThreshold.store(30);
        break;
    default:
        break;
    }
}

void FaceDecorate::SmoothFace(std::uint8_t* frame, int colourType, int width, int height, int stride,
                              const CFaceInfo& face)
{
    const int level = m_smoothLevel.load();
    if (frame == nullptr || level < 1 || level > 3 || width < 1 || height < 1) {
        return;
    }
    const int radius = m_smoothRadius.load();
    const int threshold = m_smoothThreshold.load();
    if (colourType == kFrameBgr24) {
        SmoothFaceBgr24(frame, width, height, stride, face, radius, threshold);
    } else if (colourType == kFrameI420) {
        SmoothFaceI420(frame, width, height, face, radius, threshold);
    }
}

void FaceDecorate::SmoothFaceBgr24(std::uint8_t* frame, int width, int height, int stride,
                                   const CFaceInfo& face, int radius, int threshold)
{
    const int faceX = face.x;
    const int faceY = face.y;
    const int faceWidth = face.width;
    const int faceHeight = face.height;
    if (faceWidth * faceHeight >= (width * height) / 4) {
        return;
    }
    const int xBegin = std::max(faceX, radius);
    const int xEnd = std::min(faceX + faceWidth - 1, width - 1 - radius);
    const int yBegin = std::max(faceY, radius);
    const int yEnd = std::min(faceY + faceHeight - 1, height - 1 - radius);
    const auto pixelAt = [frame, stride](int x, int y) {
        return frame + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 3;
    };
    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = xBegin; x < xEnd; ++x) {
            std::uint8_t* p = pixelAt(x, y);
            if (!IsSkinBgr(p[0], p[1], p[2])) {
                continue;
            }
            int sum[3] = {0, 0, 0};
            int total[3] = {0, 0, 0};
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const std::uint8_t* q = pixelAt(x + dx, y + dy);
                    int weight[3] = {0, 0, 0};
                    bool counted = true;
                    for (int c = 0; c < 3; ++c) {
                        weight[c] = threshold - std::abs(p[c] - q[c]);
                        counted = counted && weight[c] >= 0;
                    }
                    if (!counted) {
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += q[c] * weight[c];
                        total[c] += weight[c];
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                if (total[c] != 0) {
                    p[c] = static_cast<std::uint8_t>(sum[c] / total[c]);
                }
            }
        }
    }
}

void FaceDecorate::SmoothFaceI420(std::uint8_t* frame, int width, int height, const CFaceInfo& face,
                                  int radius, int threshold)
{
    const int faceX = face.x;
    const int faceY = face.y;
    const int faceWidth = face.width;
    const int faceHeight = face.height;
    const std::ptrdiff_t area = static_cast<std::ptrdiff_t>(width) * height;
    std::uint8_t* const Y = frame;
    std::uint8_t* const U = frame + area;
    std::uint8_t* const V = frame + area + static_cast<std::ptrdiff_t>(width / 2) * (height / 2);
    const int chromaWidth = width / 2;
    const int half = radius / 2;
    const int yEnd = std::min(faceY + faceHeight, height - 1 - radius);
    const int xEnd = std::min(faceX + faceWidth, width - 1 - radius);
    for (int y = std::max(faceY, radius); y < yEnd; y += 2) {
        for (int x = std::max(faceX, radius); x < xEnd; x += 2) {
            const std::ptrdiff_t c = x / 2 + static_cast<std::ptrdiff_t>(y / 2) * chromaWidth;
            if (U[c] < 73 || U[c] > 130 || V[c] < 129 || V[c] > 176) {
                continue;
            }
            int sumU = 0;
            int totalU = 0;
            int sumV = 0;
            int totalV = 0;
            for (int dy = -half; dy <= half; ++dy) {
                for (int dx = -half; dx <= half; ++dx) {
                    const std::ptrdiff_t n = c + static_cast<std::ptrdiff_t>(dy) * chromaWidth + dx;
                    const int wu = threshold - std::abs(U[n] - U[c]);
                    const int wv = threshold - std::abs(V[n] - V[c]);
                    if (wu > 0 && wv > 0) {
                        sumU += U[n] * wu;
                        totalU += wu;
                        sumV += V[n] * wv;
                        totalV += wv;
                    }
                }
            }
            if (totalU != 0) {
                U[c] = static_cast<std::uint8_t>(sumU / totalU);
            }
            if (totalV != 0) {
                V[c] = static_cast<std::uint8_t>(sumV / totalV);
            }
            const std::ptrdiff_t block[4] = {static_cast<std::ptrdiff_t>(y) * width + x,
                                             static_cast<std::ptrdiff_t>(y) * width + x + 1,
                                             static_cast<std::ptrdiff_t>(y) * width + x + width,
                                             static_cast<std::ptrdiff_t>(y) * width + x + width + 1};
            int sum[4] = {0, 0, 0, 0};
            int total[4] = {0, 0, 0, 0};
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(dy) * width + dx;
                    int weight[4] = {0, 0, 0, 0};
                    bool counted = true;
                    for (int k = 0; k < 4; ++k) {
                        weight[k] = threshold - std::abs(Y[block[k]] - Y[block[k] + o]);
                        counted = counted && weight[k] > 0;
                    }
                    if (!counted) {
                        continue;
                    }
                    for (int k = 0; k < 4; ++k) {
                        sum[k] += Y[block[k] + o] * weight[k];
                        total[k] += weight[k];
                    }
                }
            }
            for (int k = 0; k < 4; ++k) {
                if (total[k] != 0) {
                    Y[block[k]] = static_cast<std::uint8_t>(sum[k] / total[k]);
                }
            }
        }
    }
}

} // namespace faceoverlay
