#include "PngImage.h"

#include "PngBits.h"
#include "decorations/IFaceSceneOverlay.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace faceoverlay {

namespace {

int EvenDown(int value)
{
    return value & ~1;
}

int EvenUp(int value)
{
    return (value + 1) & ~1;
}

std::unique_ptr<std::uint8_t[]> Allocate(std::size_t bytes)
{
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
    if (buffer) {
        std::memset(buffer.get(), 0, bytes == 0 ? 1 : bytes);
    }
    return buffer;
}

bool HasAlphaPlane(int format)
{
    return format == kFormatBgrAlpha || format == kFormatI420Alpha;
}

// The blend of one byte of an upper premultiplied layer over a lower one.
inline std::uint8_t Over(int upper, int lower, int k)
{
    return static_cast<std::uint8_t>(Clamp255(upper + ((lower * k) >> 8)));
}

inline std::uint8_t OverChroma(int upper, int lower, int k)
{
    return static_cast<std::uint8_t>(Clamp255(upper + (((lower - 128) * k) >> 8)));
}

} // namespace

bool IsPngPath(const std::u16string& path)
{
    static const char16_t needle[] = u".png";
    if (path.size() < 4) {
        return false;
    }
    for (std::size_t at = 0; at + 4 <= path.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < 4 && same; ++i) {
            char16_t c = path[at + i];
            if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c - u'A' + u'a');
            }
            same = c == needle[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

struct PNGimage::Source
{
    const PngBits& bits;
};

PNGimage::PNGimage(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t kind,
                   std::int32_t layerIndex)
    : m_height(EvenDown(height)), m_width(EvenDown(width)), m_targetHeight(EvenDown(height)),
      m_targetWidth(EvenDown(width)), m_layerIndex(layerIndex), m_kind(kind), m_state(kLayerInvalid),
      m_format(format)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (format) {
    case kFormatBgra:
        m_pixels = Allocate(area * 4);
        m_state = m_pixels ? kLayerLoaded : kLayerInvalid;
        break;
    case kFormatBgrAlpha:
        m_pixels = Allocate(area * 3);
        m_alpha = Allocate(area);
        m_state = m_pixels && m_alpha ? kLayerLoaded : kLayerInvalid;
        break;
    case kFormatI420Alpha:
        m_pixels = Allocate(area * 3 / 2);
        m_alpha = Allocate(area);
        m_state = m_pixels && m_alpha ? kLayerLoaded : kLayerInvalid;
        break;
    default:
        break;
    }
    if (m_state != kLayerLoaded) {
        m_pixels.reset();
        m_alpha.reset();
    }
}

PNGimage::PNGimage(const std::u16string& path, std::int32_t format, std::int32_t kind,
                   std::int32_t layerIndex, LoadTime load)
    : m_path(path), m_layerIndex(layerIndex), m_kind(kind), m_format(format)
{
    Describe(load);
}

PNGimage::PNGimage(const std::u16string& path, std::int32_t width, std::int32_t height, std::int32_t format,
                   std::int32_t kind, std::int32_t layerIndex, LoadTime load)
    : m_path(path), m_targetHeight(EvenDown(std::max(height, 0))),
      m_targetWidth(EvenDown(std::max(width, 0))), m_layerIndex(layerIndex), m_kind(kind), m_format(format)
{
    Describe(load);
}

void PNGimage::Describe(LoadTime load)
{
    if (!IsPngPath(m_path)) {
        m_state = kLayerInvalid;
        return;
    }
    m_state = kLayerDescribed;
    if (load == LoadTime::Now) {
        m_state = Load() == SD_OK ? kLayerLoaded : kLayerLoadFailed;
    }
}

std::int32_t PNGimage::Load()
{
    if (m_state != kLayerDescribed) {
        return SD_InterError;
    }
    if (!IsPngPath(m_path)) {
        m_state = kLayerInvalid;
        return SD_InputImagePathError;
    }
    const PngBits bits = LoadPngBits(m_path);
    if (bits.Empty()) {
        m_state = kLayerLoadFailed;
        return SD_InterError;
    }
    if (m_targetWidth == 0 && m_targetHeight == 0 && m_width == 0 && m_height == 0) {
        m_targetWidth = EvenDown(bits.width);
        m_targetHeight = EvenDown(bits.height);
    }
    m_width = bits.width;
    m_height = bits.height;
    std::int32_t result = SD_InputColorError;
    if (m_format == kFormatBgra || m_format == kFormatBgrAlpha || m_format == kFormatI420Alpha) {
        result = Convert(Source{bits});
    }
    m_state = result == SD_OK ? kLayerLoaded : kLayerLoadFailed;
    return result;
}

std::int32_t PNGimage::Convert(const Source& source)
{
    const PngBits& bits = source.bits;
    int targetWidth = m_targetWidth;
    int targetHeight = m_targetHeight;
    if (targetWidth <= 0 || targetHeight <= 0) {
        return SD_InterError;
    }
    bool oneToOne = targetWidth == m_width && targetHeight == m_height;
    if (m_format == kFormatI420Alpha) {
        targetWidth = EvenUp(targetWidth);
        targetHeight = EvenUp(targetHeight);
    }
    const std::size_t area = static_cast<std::size_t>(targetWidth) * static_cast<std::size_t>(targetHeight);
    std::unique_ptr<std::uint8_t[]> pixels;
    std::unique_ptr<std::uint8_t[]> alpha;
    switch (m_format) {
    case kFormatBgra:
        pixels = Allocate(area * 4);
        break;
    case kFormatBgrAlpha:
        pixels = Allocate(area * 3);
        alpha = Allocate(area);
        break;
    default:
        pixels = Allocate(area * 3 / 2);
        alpha = Allocate(area);
        break;
    }
    if (!pixels || (m_format != kFormatBgra && !alpha)) {
        return SD_InterError;
    }

    const float rowScale = static_cast<float>(m_height) / static_cast<float>(targetHeight);
    const float columnScale = static_cast<float>(m_width) / static_cast<float>(targetWidth);
    // The source pixel of a target pixel, or null beyond the source.
    const auto sourcePixel = [&](int row, int column) -> const std::uint8_t* {
        int r = row;
        int c = column;
        if (!oneToOne) {
            r = std::min(static_cast<int>(rowScale * static_cast<float>(row)), m_height - 1);
            c = std::min(static_cast<int>(columnScale * static_cast<float>(column)), m_width - 1);
        }
        if (r >= m_height || c >= m_width) {
            return nullptr;
        }
        return bits.pixels.get() + static_cast<std::size_t>(r) * static_cast<std::size_t>(bits.stride) +
               static_cast<std::size_t>(c) * 4;
    };

    std::uint8_t* const planeU = pixels.get() + area;
    std::uint8_t* const planeV = planeU + area / 4;
    for (int row = 0; row < targetHeight; ++row) {
        for (int column = 0; column < targetWidth; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(targetWidth) +
                                   static_cast<std::size_t>(column);
            const std::uint8_t* s = sourcePixel(row, column);
            const int R = s != nullptr ? s[bits.redIndex] : 0;
            const int G = s != nullptr ? s[bits.greenIndex] : 0;
            const int B = s != nullptr ? s[bits.blueIndex] : 0;
            const int A = s != nullptr ? s[bits.alphaIndex] : 0;
            switch (m_format) {
            case kFormatBgra:
                pixels[at * 4 + 0] = static_cast<std::uint8_t>(B);
                pixels[at * 4 + 1] = static_cast<std::uint8_t>(G);
                pixels[at * 4 + 2] = static_cast<std::uint8_t>(R);
                pixels[at * 4 + 3] = static_cast<std::uint8_t>(A);
                break;
            case kFormatBgrAlpha:
                pixels[at * 3 + 0] = static_cast<std::uint8_t>(B);
                pixels[at * 3 + 1] = static_cast<std::uint8_t>(G);
                pixels[at * 3 + 2] = static_cast<std::uint8_t>(R);
                alpha[at] = static_cast<std::uint8_t>(A);
                break;
            default: {
                alpha[at] = static_cast<std::uint8_t>(A);
                pixels[at] = static_cast<std::uint8_t>((299 * R + 587 * G + 114 * B) / 1000);
                const bool blockCorner = (row % 2) == 0 && (column % 2) == 0;
                const bool blockInside = !oneToOne || (column + 1 < m_width && row + 1 < m_height);
                if (blockCorner && blockInside && s != nullptr) {
                    const std::size_t c =
                        static_cast<std::size_t>(row / 2) * static_cast<std::size_t>(targetWidth / 2) +
                        static_cast<std::size_t>(column / 2);
                    planeU[c] =
                        static_cast<std::uint8_t>(Clamp255((500 * B - 169 * R - 331 * G + 128000) / 1000));
                    planeV[c] =
                        static_cast<std::uint8_t>(Clamp255((500 * R - 419 * G - 81 * B + 128000) / 1000));
                }
                break;
            }
            }
        }
    }
    m_pixels = std::move(pixels);
    m_alpha = std::move(alpha);
    m_width = targetWidth;
    m_height = targetHeight;
    if (oneToOne) {
        m_targetWidth = targetWidth;
        m_targetHeight = targetHeight;
    }
    return SD_OK;
}

void PNGimage::CopyTo(PNGimage& canvas) const
{
    if (m_state != kLayerLoaded || canvas.m_state != kLayerLoaded || m_width != canvas.m_width ||
        m_height != canvas.m_height || m_format != canvas.m_format || !m_pixels || !canvas.m_pixels) {
        return;
    }
    const std::size_t area = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (HasAlphaPlane(m_format) && (!m_alpha || !canvas.m_alpha)) {
        return;
    }
    switch (m_format) {
    case kFormatBgra:
        std::memcpy(canvas.m_pixels.get(), m_pixels.get(), area * 4);
        break;
    case kFormatBgrAlpha:
        std::memcpy(canvas.m_pixels.get(), m_pixels.get(), area * 3);
        std::memcpy(canvas.m_alpha.get(), m_alpha.get(), area);
        break;
    case kFormatI420Alpha:
        std::memcpy(canvas.m_pixels.get(), m_pixels.get(), area * 3 / 2);
        std::memcpy(canvas.m_alpha.get(), m_alpha.get(), area);
        break;
    default:
        break;
    }
}

bool PNGimage::PlaceOn(const PNGimage& canvas, FacePoint position, int* x, int* y) const
{
    if (m_state != kLayerLoaded || canvas.m_state != kLayerLoaded || !m_pixels || !canvas.m_pixels ||
        m_format != canvas.m_format || m_width >= canvas.m_width || m_height >= canvas.m_height) {
        return false;
    }
    if (HasAlphaPlane(m_format) && (!m_alpha || !canvas.m_alpha)) {
        return false;
    }
    int px = position.x;
    int py = position.y;
    if (px < 0 || py < 0 || px >= canvas.m_width || py >= canvas.m_height) {
        return false;
    }
    if (px + m_width > canvas.m_width) {
        px = canvas.m_width - m_width;
    }
    if (py + m_height > canvas.m_height) {
        py = canvas.m_height - m_height;
    }
    *x = px;
    *y = py;
    return true;
}

void PNGimage::PasteAt(PNGimage& canvas, FacePoint position) const
{
    int x = 0;
    int y = 0;
    if (!PlaceOn(canvas, position, &x, &y)) {
        return;
    }
    const std::size_t cw = static_cast<std::size_t>(canvas.m_width);
    const std::size_t w = static_cast<std::size_t>(m_width);
    const std::size_t canvasArea = cw * static_cast<std::size_t>(canvas.m_height);
    const std::size_t area = w * static_cast<std::size_t>(m_height);
    for (int r = 0; r < m_height; ++r) {
        const std::size_t i = static_cast<std::size_t>(y + r);
        const std::size_t row = static_cast<std::size_t>(r);
        switch (m_format) {
        case kFormatBgra:
            std::memcpy(canvas.m_pixels.get() + (i * cw + static_cast<std::size_t>(x)) * 4,
                        m_pixels.get() + row * w * 4, w * 4);
            break;
        case kFormatBgrAlpha:
            std::memcpy(canvas.m_pixels.get() + (i * cw + static_cast<std::size_t>(x)) * 3,
                        m_pixels.get() + row * w * 3, w * 3);
            std::memcpy(canvas.m_alpha.get() + i * cw + static_cast<std::size_t>(x), m_alpha.get() + row * w,
                        w);
            break;
        case kFormatI420Alpha: {
            std::memcpy(canvas.m_pixels.get() + i * cw + static_cast<std::size_t>(x),
                        m_pixels.get() + row * w, w);
            const std::size_t layerChroma = (row / 2) * (w / 2);
            const std::size_t canvasChroma = (i / 2) * (cw / 2) + static_cast<std::size_t>(x) / 2;
            std::memcpy(canvas.m_pixels.get() + canvasArea + canvasChroma,
                        m_pixels.get() + area + layerChroma, w / 2);
            std::memcpy(canvas.m_pixels.get() + canvasArea + canvasArea / 4 + canvasChroma,
                        m_pixels.get() + area + area / 4 + layerChroma, w / 2);
            std::memcpy(canvas.m_alpha.get() + i * cw + static_cast<std::size_t>(x), m_alpha.get() + row * w,
                        w);
            break;
        }
        default:
            break;
        }
    }
}

void PNGimage::BlendAt(PNGimage& canvas, FacePoint position) const
{
    int x = 0;
    int y = 0;
    if (!PlaceOn(canvas, position, &x, &y)) {
        return;
    }
    const int cw = canvas.m_width;
    const int w = m_width;
    const int h = m_height;
    const std::size_t canvasArea = static_cast<std::size_t>(cw) * static_cast<std::size_t>(canvas.m_height);
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::uint8_t* const cp = canvas.m_pixels.get();
    std::uint8_t* const ca = canvas.m_alpha.get();
    const std::uint8_t* const lp = m_pixels.get();
    const std::uint8_t* const la = m_alpha.get();
    for (int r = 0; r < h; ++r) {
        const int i = y + r;
        for (int c = 0; c < w; ++c) {
            const std::size_t l =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c);
            const std::size_t d =
                static_cast<std::size_t>(i) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(x + c);
            switch (m_format) {
            case kFormatBgra: {
                const int k = 255 - lp[l * 4 + 3];
                for (std::size_t b = 0; b < 4; ++b) {
                    cp[d * 4 + b] = Over(lp[l * 4 + b], cp[d * 4 + b], k);
                }
                break;
            }
            case kFormatBgrAlpha: {
                const int k = 255 - la[l];
                for (std::size_t b = 0; b < 3; ++b) {
                    cp[d * 3 + b] = Over(lp[l * 3 + b], cp[d * 3 + b], k);
                }
                ca[d] = Over(la[l], ca[d], k);
                break;
            }
            case kFormatI420Alpha: {
                const int k = 255 - la[l];
                cp[d] = Over(lp[l], cp[d], k);
                ca[d] = Over(la[l], ca[d], k);
                break;
            }
            default:
                break;
            }
        }
    }
    if (m_format != kFormatI420Alpha) {
        return;
    }
    for (int r = 0; r < h; ++r) {
        const int i = y + r;
        for (int c = 0; c < w; ++c) {
            const int xc = x + c;
            if ((i % 2) != 0 || (xc % 2) != 0) {
                continue;
            }
            const auto alphaAt = [&](int rr, int cc) {
                return static_cast<int>(la[static_cast<std::size_t>(rr) * static_cast<std::size_t>(w) +
                                           static_cast<std::size_t>(cc)]);
            };
            const bool lastColumn = c == w - 1;
            const bool lastRow = r == h - 1;
            int D = 0;
            if (lastColumn && lastRow) {
                D = alphaAt(r, c);
            } else if (lastColumn) {
                D = (alphaAt(r, c) + alphaAt(r + 1, c)) / 2;
            } else if (lastRow) {
                D = (alphaAt(r, c) + alphaAt(r, c + 1)) / 2;
            } else {
                D = (alphaAt(r, c) + alphaAt(r, c + 1) + alphaAt(r + 1, c) + alphaAt(r + 1, c + 1)) / 4;
            }
            const std::size_t layerChroma =
                static_cast<std::size_t>(r / 2) * static_cast<std::size_t>(w / 2) +
                static_cast<std::size_t>(c / 2);
            const std::size_t canvasChroma =
                static_cast<std::size_t>(i / 2) * static_cast<std::size_t>(cw / 2) +
                static_cast<std::size_t>(xc / 2);
            std::uint8_t* const cu = cp + canvasArea + canvasChroma;
            std::uint8_t* const cv = cp + canvasArea + canvasArea / 4 + canvasChroma;
            *cu = OverChroma(lp[area + layerChroma], *cu, 255 - D);
            *cv = OverChroma(lp[area + area / 4 + layerChroma], *cv, 255 - D);
        }
    }
}

void PNGimage::BlendOnto(PNGimage& canvas) const
{
    if (m_state != kLayerLoaded || canvas.m_state != kLayerLoaded || m_width != canvas.m_width ||
        m_height != canvas.m_height || m_format != canvas.m_format || !m_pixels || !canvas.m_pixels) {
        return;
    }
    if (HasAlphaPlane(m_format) && (!m_alpha || !canvas.m_alpha)) {
        return;
    }
    const int w = m_width;
    const int h = m_height;
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::uint8_t* const cp = canvas.m_pixels.get();
    std::uint8_t* const ca = canvas.m_alpha.get();
    const std::uint8_t* const lp = m_pixels.get();
    const std::uint8_t* const la = m_alpha.get();
    switch (m_format) {
    case kFormatBgra:
        for (std::size_t p = 0; p < area; ++p) {
            const int k = 255 - lp[p * 4 + 3];
            for (std::size_t b = 0; b < 4; ++b) {
                cp[p * 4 + b] = Over(lp[p * 4 + b], cp[p * 4 + b], k);
            }
        }
        break;
    case kFormatBgrAlpha:
        for (std::size_t p = 0; p < area; ++p) {
            const int k = 255 - la[p];
            for (std::size_t b = 0; b < 3; ++b) {
                cp[p * 3 + b] = Over(lp[p * 3 + b], cp[p * 3 + b], k);
            }
            ca[p] = Over(la[p], ca[p], k);
        }
        break;
    case kFormatI420Alpha:
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const std::size_t p =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c);
                if (la[p] == 0) {
                    continue;
                }
                const int k = 255 - la[p];
                cp[p] = Over(lp[p], cp[p], k);
                ca[p] = Over(la[p], ca[p], k);
                if ((r % 2) == 0 && (c % 2) == 0 && r + 1 < h && c + 1 < w) {
                    const int sum = la[p] + la[p + 1] + la[p + static_cast<std::size_t>(w)] +
                                    la[p + static_cast<std::size_t>(w) + 1];
                    const int l = 255 - (sum >> 2);
                    const std::size_t chroma =
                        static_cast<std::size_t>(r / 2) * static_cast<std::size_t>(w / 2) +
                        static_cast<std::size_t>(c / 2);
                    cp[area + chroma] = OverChroma(lp[area + chroma], cp[area + chroma], l);
                    cp[area + area / 4 + chroma] =
                        OverChroma(lp[area + area / 4 + chroma], cp[area + area / 4 + chroma], l);
                }
            }
        }
        break;
    default:
        break;
    }
}

void PNGimage::ReleasePixels()
{
    if (m_state != kLayerLoaded) {
        return;
    }
    m_pixels.reset();
    if (HasAlphaPlane(m_format)) {
        m_alpha.reset();
    }
    m_state = kLayerDescribed;
}

void PNGimage::ClearPixels()
{
    if (m_state != kLayerLoaded || !m_pixels) {
        return;
    }
    const std::size_t area = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    switch (m_format) {
    case kFormatBgra:
        std::memset(m_pixels.get(), 0, area * 4);
        break;
    case kFormatBgrAlpha:
        std::memset(m_pixels.get(), 0, area * 3);
        if (m_alpha) {
            std::memset(m_alpha.get(), 0, area);
        }
        break;
    case kFormatI420Alpha:
        std::memset(m_pixels.get(), 0, area);
        std::memset(m_pixels.get() + area, 128, area / 2);
        if (m_alpha) {
            std::memset(m_alpha.get(), 0, area);
        }
        break;
    default:
        break;
    }
}

} // namespace faceoverlay
