/*
 * Draws a test face with QPainter and records 68 landmark points from the same unit coordinates,
 * so picture and points agree by construction. DrawSyntheticFace fills the points first, paints
 * brows, nose and lips from them, then blurs the image and may add noise. FaceInfoOf turns the
 * result into a detector-style record, which StaticFace serves through the face interface by
 * copying bytes out of it. The four frame converters go between RGB888 images and BGR or I420
 * buffers; they share no state and do not depend on the face.
 */
#include "helpers/SyntheticFace.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace decorations_test {

namespace {

// A 3 x 3 box blur, twice: about a 2-pixel softening.
void Soften(QImage& image)
{
    // Each pass reads from a fresh copy and writes to the image, so pixels already blurred in this
    // pass never feed their neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage source = image.copy();
        const int w = image.width();
        const int h = image.height();
        for (int y = 0; y < h; ++y) {
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                int sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    // Clamping repeats the border pixels: at y = 0 the rows read are 0, 0 and 1.
                    // So nine samples are summed at the edges too.
                    const int yy = std::clamp(y + dy, 0, h - 1);
                    const uchar* in = source.constScanLine(yy);
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = std::clamp(x + dx, 0, w - 1);
                        for (int c = 0; c < 3; ++c) {
                            sum[c] += in[xx * 3 + c];
                        }
                        ++count;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    // Integer division rounds down, so a sum of 1000 over 9 samples gives 111.
                    out[x * 3 + c] = static_cast<uchar>(sum[c] / count);
                }
            }
        }
    }
}

// Adds an independent offset to each colour byte. The generator starts from the seed on each call,
// so the same image, amount and seed repeat the same noise within one standard library. The amount
// must not be negative, as the distribution needs its lower bound first.
void AddNoise(QImage& image, int amount, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> spread(-amount, amount);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        // Counts width x 3 bytes rather than the line length, which leaves any row padding of the
        // image alone.
        for (int i = 0; i < image.width() * 3; ++i) {
            // The sum is an int, so 250 + 10 is clamped to 255 instead of wrapping round to 4.
            line[i] = static_cast<uchar>(std::clamp(line[i] + spread(random), 0, 255));
        }
    }
}

} // namespace

SyntheticFace DrawSyntheticFace(const SyntheticFaceOptions& options)
{
    SyntheticFace face;
    face.image = QImage(options.frameSize, QImage::Format_RGB888);
    face.image.fill(QColor(70, 90, 110));
    // One face unit in pixels: the face is 1.6 units wide and 2 units high. All shapes below are
    // given in units from the centre, with y growing downwards.
    const double u = 100.0 * options.scale;
    const double cx = options.centre.x();
    const double cy = options.centre.y();
    auto& p = face.points;
    const auto at = [&](double fx, double fy) { return QPointF(cx + fx * u, cy + fy * u); };

    // Jaw, points 0 to 16, along the lower half of the skin ellipse. With the default options, k =
    // 0 is the left end (240, 240), k = 8 the chin (320, 340) and k = 16 the right end (400, 240).
    for (int k = 0; k <= 16; ++k) {
        const double phi = M_PI - k * M_PI / 16.0;
        p[static_cast<std::size_t>(k)] = at(0.8 * std::cos(phi), 1.0 * std::sin(phi));
    }
    // Brows, 17 to 21 on the left of the picture and 22 to 26 on the right, both running left to
    // right. The sine lifts the middle point by 0.08 units and leaves the ends at -0.45.
    for (int k = 0; k < 5; ++k) {
        const double t = k / 4.0;
        const double arch = -0.08 * std::sin(t * M_PI);
        p[static_cast<std::size_t>(17 + k)] = at(-0.6 + 0.45 * t, -0.45 + arch);
        p[static_cast<std::size_t>(22 + k)] = at(0.15 + 0.45 * t, -0.45 - 0.08 * std::sin(t * M_PI));
    }
    // Nose bridge, points 27 to 30, straight down from -0.2 to 0.2 units.
    for (int k = 0; k < 4; ++k) {
        p[static_cast<std::size_t>(27 + k)] = at(0.0, -0.2 + 0.4 * k / 3.0);
    }
    // Nostril line, points 31 to 35; the middle one, 33, sits 0.02 units lower.
    for (int k = 0; k < 5; ++k) {
        p[static_cast<std::size_t>(31 + k)] = at(-0.12 + 0.06 * k, 0.25 + (k == 2 ? 0.02 : 0.0));
    }
    const double eyeOffsets[6][2] = {{-1, 0}, {-0.4, -0.45}, {0.4, -0.45}, {1, 0}, {0.4, 0.45}, {-0.4, 0.45}};
    // Both eyes use the same offsets without mirroring, so point 36 is the outer corner of the
    // left eye but 42 is the inner corner of the right one. The lid points at 0.45 x 0.13 = 0.0585
    // units lie close to the rim of the sclera ellipse painted below.
    for (int k = 0; k < 6; ++k) {
        const double ex = eyeOffsets[k][0] * 0.15;
        const double ey = eyeOffsets[k][1] * 0.13;
        p[static_cast<std::size_t>(36 + k)] = at(-0.35 + ex, -0.25 + ey);
        p[static_cast<std::size_t>(42 + k)] = at(0.35 + ex, -0.25 + ey);
    }
    const double outer[12][2] = {{-0.25, 0},    {-0.15, -0.06}, {-0.05, -0.08}, {0, -0.07},
                                 {0.05, -0.08}, {0.15, -0.06},  {0.25, 0},      {0.15, 0.08},
                                 {0.05, 0.1},   {0, 0.1},       {-0.05, 0.1},   {-0.15, 0.08}};
    // Outer lip contour, points 48 to 59, in drawing order round the mouth: the polygon below
    // joins them as they come.
    for (int k = 0; k < 12; ++k) {
        p[static_cast<std::size_t>(48 + k)] = at(outer[k][0], 0.5 + outer[k][1]);
    }
    const double inner[8][2] = {{-0.2, 0}, {-0.07, -0.02}, {0, -0.02}, {0.07, -0.02},
                                {0.2, 0},  {0.07, 0.02},   {0, 0.02},  {-0.07, 0.02}};
    // Inner lip contour, points 60 to 67. These are landmarks only; the lips are painted as one
    // filled shape from the outer contour.
    for (int k = 0; k < 8; ++k) {
        p[static_cast<std::size_t>(60 + k)] = at(inner[k][0], 0.5 + inner[k][1]);
    }

    QPainter painter(&face.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF skin(cx - 0.8 * u, cy - 1.0 * u, 1.6 * u, 2.0 * u);
    painter.setBrush(QColor(200, 140, 120));
    painter.drawEllipse(skin);
    // Hair: the top of the head ellipse above the brows.
    QPainterPath head;
    // Slightly larger than the skin at the top and sides, so the hair shows as a rim outside it.
    head.addEllipse(skin.adjusted(-0.04 * u, -0.08 * u, 0.04 * u, 0.0));
    QPainterPath above;
    // The rectangle reaches one unit past the skin on three sides, so only its lower edge, 0.62
    // units above the centre, cuts the ellipse. The brows peak at 0.53 units, below that edge.
    above.addRect(
        QRectF(skin.left() - u, skin.top() - u, skin.width() + 2 * u, (cy - 0.62 * u) - (skin.top() - u)));
    painter.setBrush(QColor(50, 32, 20));
    painter.drawPath(head.intersected(above));
    // Brows.
    painter.setPen(QPen(QColor(45, 30, 20), std::max(2.0, 0.06 * u), Qt::SolidLine, Qt::RoundCap));
    for (int b = 0; b < 2; ++b) {
        QPolygonF brow;
        for (int k = 0; k < 5; ++k) {
            brow << p[static_cast<std::size_t>(17 + 5 * b + k)];
        }
        painter.drawPolyline(brow);
    }
    painter.setPen(Qt::NoPen);
    // Eyes: sclera and iris.
    for (int e = 0; e < 2; ++e) {
        const QPointF centre = at(e == 0 ? -0.35 : 0.35, -0.25);
        painter.setBrush(QColor(245, 245, 240));
        painter.drawEllipse(centre, 0.15 * u, 0.065 * u);
        painter.setBrush(QColor(40, 30, 25));
        painter.drawEllipse(centre, 0.055 * u, 0.055 * u);
    }
    // Nose: a darker wedge down to the nostrils.
    painter.setBrush(QColor(165, 105, 90));
    QPolygonF nose;
    // The points go round the outline: across the bridge, then right nostril, middle and left
    // nostril.
    nose << at(-0.04, -0.2) << at(0.04, -0.2) << p[35] << p[33] << p[31];
    painter.drawPolygon(nose);
    // Lips.
    painter.setBrush(QColor(170, 50, 60));
    QPolygonF lips;
    for (int k = 48; k < 60; ++k) {
        lips << p[static_cast<std::size_t>(k)];
    }
    painter.drawPolygon(lips);
    // Painting ends before the pixels are read and written directly below.
    painter.end();

    Soften(face.image);
    // Noise comes after the blur, which would otherwise average most of it away.
    if (options.noise > 0) {
        AddNoise(face.image, options.noise, options.seed);
    }
    // From 0.7 units above the centre down to the chin, so the upper forehead and hair stay
    // outside. The defaults give x 240, y 170, 160 x 170. The casts drop fractions.
    face.faceRect = QRect(static_cast<int>(cx - 0.8 * u), static_cast<int>(cy - 0.7 * u),
                          static_cast<int>(1.6 * u), static_cast<int>(1.7 * u));
    return face;
}

// Points are rounded to whole pixels and stored as 16-bit values, so the face has to lie within
// that range.
CFaceInfo FaceInfoOf(const SyntheticFace& face)
{
    CFaceInfo info{};
    info.x = static_cast<std::int16_t>(face.faceRect.x());
    info.y = static_cast<std::int16_t>(face.faceRect.y());
    info.width = static_cast<std::int16_t>(face.faceRect.width());
    info.height = static_cast<std::int16_t>(face.faceRect.height());
    for (int k = 0; k < kFaceLandmarkCount; ++k) {
        const FacePoint point{
            static_cast<std::int16_t>(std::lround(face.points[static_cast<std::size_t>(k)].x())),
            static_cast<std::int16_t>(std::lround(face.points[static_cast<std::size_t>(k)].y()))};
        // Writes each point at its byte offset in the record, the same addressing StaticFace uses
        // to read it back.
        std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(CFaceInfo, landmarks) +
                        static_cast<std::size_t>(k) * sizeof(FacePoint),
                    &point, sizeof(point));
    }
    return info;
}

// Swaps red and blue row by row. A positive stride must be at least 3 x width, since that many
// bytes are written in each row; the rest stays 0. Width 2 with stride 8 leaves bytes 6 and 7 of
// each row as padding.
std::vector<std::uint8_t> ToBgr24(const QImage& source, int stride)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    if (stride <= 0) {
        stride = w * 3;
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        std::uint8_t* out = frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < w; ++x) {
            out[x * 3 + 0] = in[x * 3 + 2];
            out[x * 3 + 1] = in[x * 3 + 1];
            out[x * 3 + 2] = in[x * 3 + 0];
        }
    }
    return frame;
}

// Writes the Y plane, then U, then V. Width and height must be even, because the chroma planes are
// indexed by w / 2 and sized area / 4. A 4 x 2 image has Y in bytes 0 to 7, U in 8 and 9, V in 10
// and 11.
std::vector<std::uint8_t> ToI420(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> frame(area * 3 / 2, 128);
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int R = in[x * 3];
            const int G = in[x * 3 + 1];
            const int B = in[x * 3 + 2];
            // The weights add up to 1000, so white gives 255 and no clamp is needed.
            frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((299 * R + 587 * G + 114 * B) / 1000);
            // Chroma is taken from the top left pixel of each 2 x 2 block, not averaged over it.
            if ((x % 2) == 0 && (y % 2) == 0) {
                const std::size_t c = static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(w / 2) +
                                      static_cast<std::size_t>(x / 2);
                // 128000 / 1000 is the 128 offset that stands for no colour; pure blue gives
                // 255500 / 1000 = 255.
                frame[area + c] = static_cast<std::uint8_t>(
                    std::clamp((500 * B - 169 * R - 331 * G + 128000) / 1000, 0, 255));
                frame[area + area / 4 + c] = static_cast<std::uint8_t>(
                    std::clamp((500 * R - 419 * G - 81 * B + 128000) / 1000, 0, 255));
            }
        }
    }
    return frame;
}

// Reverses ToBgr24 and skips the row padding. The stride is used as given: 0 is not replaced by 3
// x width here.
QImage FromBgr24(const std::uint8_t* data, int width, int height, int stride)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + static_cast<std::ptrdiff_t>(y) * stride;
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = in[x * 3 + 2];
            out[x * 3 + 1] = in[x * 3 + 1];
            out[x * 3 + 2] = in[x * 3 + 0];
        }
    }
    return image;
}

QImage FromI420(const std::uint8_t* data, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double Y = data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)];
            // The four pixels of a 2 x 2 block share one U and V sample, so fine colour detail
            // does not survive a round trip.
            const std::size_t c = static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(width / 2) +
                                  static_cast<std::size_t>(x / 2);
            const double U = data[area + c] - 128.0;
            const double V = data[area + area / 4 + c] - 128.0;
            // Pure red comes from ToI420 as Y 76, U 84, V 255 and returns as 254, 0, 0; blue would
            // be about -2 without the clamp.
            out[x * 3 + 0] = static_cast<uchar>(std::clamp(Y + 1.402 * V, 0.0, 255.0));
            out[x * 3 + 1] = static_cast<uchar>(std::clamp(Y - 0.344 * U - 0.714 * V, 0.0, 255.0));
            out[x * 3 + 2] = static_cast<uchar>(std::clamp(Y + 1.772 * U, 0.0, 255.0));
        }
    }
    return image;
}

bool StaticFace::GetRect(FaceRect* out)
{
    if (out == nullptr) {
        return false;
    }
    // Copies the leading bytes of the record, which relies on its rectangle coming first in the
    // layout of FaceRect.
    std::memcpy(out, &m_info, sizeof(FaceRect));
    return true;
}

// Hands out one point as its raw four bytes, two 16-bit values in one integer. On a little-endian
// machine x is the low half: (320, 340) reads as 340 x 65536 + 320. A bad index or null leaves the
// output untouched.
bool StaticFace::GetLandmark(std::int32_t index, std::int32_t* out)
{
    if (index < 0 || index >= kFaceLandmarkCount || out == nullptr) {
        return false;
    }
    std::memcpy(out,
                reinterpret_cast<const unsigned char*>(&m_info) + offsetof(CFaceInfo, landmarks) +
                    static_cast<std::size_t>(index) * sizeof(FacePoint),
                sizeof(std::int32_t));
    return true;
}

// Refreshes the member array on each call and returns it, so the pointer lives as long as this
// object. After Set, an array fetched earlier keeps the old points until this is called again.
const FacePoint* StaticFace::GetLandmarks()
{
    std::memcpy(m_points, reinterpret_cast<const unsigned char*>(&m_info) + offsetof(CFaceInfo, landmarks),
                sizeof(m_points));
    return m_points;
}

// Returns the caller's own pointer, so null in gives null out.
CFaceInfo* StaticFace::GetFaceInfo(CFaceInfo* out)
{
    if (out != nullptr) {
        std::memcpy(out, &m_info, sizeof(CFaceInfo));
    }
    return out;
}

} // namespace decorations_test
