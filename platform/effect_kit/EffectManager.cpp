/*
 * Applies smoothing, face-shape, tone and colour effects to single frames and keeps the settings
 * that drive them. The C functions at the end create a manager; after prepare() it hands out one
 * handle, which needs a successful initialise() before it takes nodes, filters, textures or
 * frames. A composer node must be listed before its features can be set, and each frame then looks
 * up the recorded strengths by key. process() wraps processFrame(), adding RGBA input, the
 * background step, timing and exception handling. The log callback is process-wide and atomic; a
 * handle's own state has no lock, so calls on one handle must not overlap.
 */
#include "effect_kit/EffectManager.h"

#include "FaceShaper.h"
#include "Silhouette.h"
#include "redact/LogLine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace effect_kit {
namespace {

// Shared by every handle in the process: setting it through one handle redirects the messages of
// all of them. Null means no callback.
std::atomic<EffectLogCallback> g_logCallback{nullptr};

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
    // vsnprintf cuts longer messages to 1023 characters and still ends them with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logline::Print(logline::Stream::Err, "EffectManager: %s\n", text);
    std::fflush(stderr);
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it in between. The callback gets the text without the "EffectManager: " prefix, and
    // the pointer is good only during the call, as the text lives on this stack frame.
    if (const EffectLogCallback callback = g_logCallback.load())
        callback(2, text);
}

// stat follows symbolic links, so a link to a folder counts as one. An empty path or a failed stat
// gives false.
bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives one spelling per folder, since node paths are compared as plain strings: "/a/b//" becomes
// "/a/b". A lone "/" is kept.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

float clamp01(float v)
{
    if (!(v > 0.0f)) // NaN too
        return 0.0f;
    return std::min(v, 1.0f);
}

// Keys that the frame code looks up through value(). The set only decides whether
// updateComposerNode() logs that a feature changes no pixel, so a key newly read by an effect has
// to be added here as well or the log will be wrong.
const std::set<std::string>& pixelKeys()
{
    static const std::set<std::string> keys{"smooth",
                                            "whiten",
                                            "sharp",
                                            "clear",
                                            "Intensity_Temperature",
                                            "Intensity_Hue",
                                            "Intensity_Saturation",
                                            "Intensity_Light",
                                            "Intensity_Highlight",
                                            "Intensity_Contrast",
                                            "Internal_Deform_Eye",
                                            "Internal_Deform_Face",
                                            "Internal_Deform_Overall",
                                            "Internal_Deform_Zoom_Jawbone",
                                            "Internal_Deform_Chin",
                                            "Internal_Deform_Forehead",
                                            "BEF_BEAUTY_WHITEN_TEETH",
                                            "BEF_BEAUTY_BRIGHTEN_EYE",
                                            "BEF_BEAUTY_REMOVE_POUCH",
                                            "BEF_BEAUTY_SMILES_FOLDS"};
    return keys;
}

// A 64-level colour cube read from a lookup picture.
struct ColourCube
{
    std::vector<cv::Vec3b> cells; // [b][g][r], BGR values

    bool load(const std::string& file)
    {
        // IMREAD_COLOR gives three 8-bit channels in BGR order whatever the file holds, which the
        // Vec3b reads below depend on.
        const cv::Mat picture = cv::imread(file, cv::IMREAD_COLOR);
        if (picture.empty() || picture.cols != 512 || picture.rows != 512)
            return false;
        cells.assign(64 * 64 * 64, cv::Vec3b());
        for (int b = 0; b < 64; ++b) {
            // The picture is an 8 x 8 grid of 64 x 64 tiles: blue picks the tile, green the row in
            // it and red the column. For b = 10 the tile starts at x = 128, y = 64.
            const int tileX = (b % 8) * 64;
            const int tileY = (b / 8) * 64;
            for (int g = 0; g < 64; ++g)
                for (int r = 0; r < 64; ++r)
                    cells[(b * 64 + g) * 64 + r] = picture.at<cv::Vec3b>(tileY + g, tileX + r);
        }
        return true;
    }
};

// One object behind both interfaces. It holds the settings between frames and owns the output
// buffers, so pointers it returned die with it.
class Handle final : public EffectHandle, public EffectHandleExtras
{
public:
    int setting(int mode) override
    {
        // 0 is the one mode accepted; another value is refused and changes nothing.
        if (mode != 0) {
            logLine("processing mode %d is not available; keeping 0", mode);
            return kEffectInvalidArgument;
        }
        return kEffectOk;
    }

    int initialise(const char* modelFolder) override
    {
        // Only the folder's existence is checked here. A later call with a bad folder returns an
        // error but leaves a handle that was already initialised usable.
        if (!modelFolder || !isFolder(modelFolder)) {
            logLine("model folder missing: %s", modelFolder ? modelFolder : "(null)");
            return kEffectMissingResource;
        }
        m_initialised = true;
        return kEffectOk;
    }

    // Replaces the whole node list. Missing folders are skipped and reported through
    // kEffectMissingResource, yet the remaining nodes still take effect, so that result does not
    // mean the old list was kept. Duplicates collapse in the set, and values of nodes that stay in
    // the list survive.
    int setComposerNodes(const char* const* nodes, int nodeCount, const char* const* tags,
                         int tagCount) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (nodeCount < 0 || (nodeCount > 0 && !nodes) || tagCount < 0 || (tagCount > 0 && !tags))
            return kEffectInvalidArgument;
        std::set<std::string> next;
        int result = kEffectOk;
        for (int i = 0; i < nodeCount; ++i) {
            // A null entry becomes an empty path, which isFolder() refuses like a missing folder.
            const std::string node = nodes[i] ? withoutTrailingSlash(nodes[i]) : std::string();
            if (!isFolder(node)) {
                logLine("composer node missing: %s", node.c_str());
                result = kEffectMissingResource;
                continue;
            }
            next.insert(node);
        }
        m_nodes.swap(next);
        // Values of nodes that left the list are forgotten, as a new node starts at 0.
        for (auto it = m_values.begin(); it != m_values.end();)
            it = m_nodes.count(it->first.first) ? std::next(it) : m_values.erase(it);
        m_tags.assign(tags, tags + tagCount);
        return result;
    }

    int updateComposerNode(const char* node, const char* key, float intensity) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (!node || !key || !*key)
            return kEffectInvalidArgument;
        // Trimmed the same way as in setComposerNodes(), or a trailing slash would make a listed
        // node look unknown.
        const std::string path = withoutTrailingSlash(node);
        if (!m_nodes.count(path)) {
            logLine("feature %s: node %s is not a composer node", key, path.c_str());
            return kEffectInvalidArgument;
        }
        const float value = clamp01(intensity);
        // The strength is kept per node and key, so two nodes may hold different values for one
        // key; value() settles which one a frame uses.
        m_values[{path, key}] = value;
        if (!pixelKeys().count(key))
            logLine("feature %s = %.2f recorded; it changes no pixel here", key, static_cast<double>(value));
        return kEffectOk;
    }

    // Null or an empty name removes the filter. A failed load removes it too, so the previous
    // filter does not stay on under a new name. The filter shows only once setFilterIntensity()
    // has set more than 0.
    int setColourFilter(const char* filterFolder) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (!filterFolder || !*filterFolder) {
            m_filter.reset();
            return kEffectOk;
        }
        const std::string file = withoutTrailingSlash(filterFolder) + "/lut.png";
        auto cube = std::make_unique<ColourCube>();
        if (!cube->load(file)) {
            logLine("filter lookup picture missing or not 512 x 512: %s", file.c_str());
            m_filter.reset();
            return kEffectMissingResource;
        }
        m_filter = std::move(cube);
        return kEffectOk;
    }

    int setFilterIntensity(float intensity) override
    {
        // Accepted before initialise() and kept when the filter is swapped or removed.
        m_filterIntensity = clamp01(intensity);
        return kEffectOk;
    }

    int setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        return kEffectOk;
    }

    int processFrame(int width, int height, const std::uint8_t* data, int format) override;

    // The I420 buffer whatever format went in, or null when the last frame failed. The pointer
    // goes stale when a later frame refills the vector or the handle is released.
    const std::uint8_t* processedOutput() override { return m_hasOutput ? m_output.data() : nullptr; }

    bool ready() override { return m_initialised; }

    int setLogCallback(EffectLogCallback callback) override
    {
        g_logCallback.store(callback);
        return kEffectOk;
    }

    int process(int width, int height, const std::uint8_t* data, int format) override
    {
        // processFrame() marks the output as present before the effects run, so an exception from
        // OpenCV could leave a half-processed frame on offer; clearing the flag in the handler
        // withdraws it.
        try {
            return processUnguarded(width, height, data, format);
        } catch (const std::exception& e) {
            logLine("frame %d x %d not processed: %s", width, height, e.what());
            m_hasOutput = false;
            return kEffectInvalidArgument;
        }
    }

    const std::uint8_t* processOutput() override
    {
        if (!m_hasOutput)
            return nullptr;
        // The buffer matching the format given to the last process() call: RGBA in, RGBA out.
        return m_lastFormat == kFormatRgba ? m_rgbaOutput.data() : m_output.data();
    }

    std::int64_t lastRenderCostMs() override { return m_lastCostMs; }

    // Keeps only the folder path; mattingOn() later looks at its last component. Null or an empty
    // name switches the sticker off, and so does a folder that does not exist.
    int setStickerEffect(const char* stickerFolder) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (!stickerFolder || !*stickerFolder) {
            m_sticker.clear();
            return kEffectOk;
        }
        const std::string folder = withoutTrailingSlash(stickerFolder);
        if (!isFolder(folder)) {
            logLine("sticker missing: %s", folder.c_str());
            m_sticker.clear();
            return kEffectMissingResource;
        }
        m_sticker = folder;
        return kEffectOk;
    }

    int setTexture(const char* name, const std::uint8_t* rgba, int width, int height) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (!name || !*name)
            return kEffectInvalidArgument;
        // Null pixels delete the texture. syncBackground() must follow each change to m_textures,
        // or the silhouette step would go on with the old picture.
        if (!rgba) {
            m_textures.erase(name);
            syncBackground();
            return kEffectOk;
        }
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return kEffectInvalidArgument;
        // A view of the caller's tightly packed pixels, not a copy. The const_cast is there
        // because cv::Mat has no constructor for const data; cvtColor only reads it and writes to
        // a buffer of its own, so the caller may free the pixels after the call.
        const cv::Mat pixels(height, width, CV_8UC4, const_cast<std::uint8_t*>(rgba));
        cv::Mat bgra;
        cv::cvtColor(pixels, bgra, cv::COLOR_RGBA2BGRA);
        // Premultiplied in, straight alpha kept.
        for (int row = 0; row < height; ++row) {
            // Dividing by alpha undoes the premultiplication: colour 64 at alpha 128 becomes 64 *
            // 255 / 128 = 127. Alpha 0 is left out to avoid dividing by zero, and 255 would change
            // nothing. A colour larger than its alpha, such as 200 at alpha 100, would give 510
            // and is held at 255.
            cv::Vec4b* p = bgra.ptr<cv::Vec4b>(row);
            for (int col = 0; col < width; ++col)
                if (p[col][3] > 0 && p[col][3] < 255)
                    for (int k = 0; k < 3; ++k)
                        p[col][k] = cv::saturate_cast<std::uint8_t>(p[col][k] * 255 / p[col][3]);
        }
        m_textures[name] = bgra;
        syncBackground();
        return kEffectOk;
    }

    int setTextureFile(const char* name, const char* pictureFile) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        if (!name || !*name || !pictureFile)
            return kEffectInvalidArgument;
        cv::Mat picture;
        try {
            // IMREAD_UNCHANGED keeps an alpha channel if the file has one. Unlike setTexture(),
            // the colours are then taken as they are, with no division by alpha.
            picture = cv::imread(pictureFile, cv::IMREAD_UNCHANGED);
        } catch (const cv::Exception&) {
            picture.release();
        }
        cv::Mat bgra;
        if (picture.empty())
            bgra.release();
        else if (picture.depth() == CV_8U && picture.channels() == 4)
            bgra = picture;
        else if (picture.depth() == CV_8U && picture.channels() == 3)
            cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
        else if (picture.depth() == CV_8U && picture.channels() == 1)
            cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA);
        // Reached for an unreadable file and also for a layout not converted above, such as 16-bit
        // samples. The texture already stored under this name stays.
        if (bgra.empty()) {
            logLine("texture %s: no picture in %s", name, pictureFile);
            return kEffectMissingResource;
        }
        m_textures[name] = bgra;
        syncBackground();
        return kEffectOk;
    }

    // Checks again that the listed node folders still exist. A vanished one is logged and reported
    // but stays in the list with its values; the argument is ignored.
    int loadResources(int) override
    {
        if (!m_initialised)
            return kEffectNotInitialised;
        int result = kEffectOk;
        for (const std::string& node : m_nodes)
            if (!isFolder(node)) {
                logLine("composer node gone: %s", node.c_str());
                result = kEffectMissingResource;
            }
        return result;
    }

private:
    int processUnguarded(int width, int height, const std::uint8_t* data, int format);

    // True when the last path component is exactly "matting_bg": for "/s/matting_bg" the
    // comparison starts at index 3. It works because setStickerEffect() stores the path without a
    // trailing slash.
    bool mattingOn() const
    {
        const auto slash = m_sticker.rfind('/');
        return !m_sticker.empty() && m_sticker.compare(slash == std::string::npos ? 0 : slash + 1,
                                                       std::string::npos, "matting_bg") == 0;
    }

    // Only the texture named "BCCustomBackground" reaches the silhouette step; when there is none,
    // an empty Mat is passed instead.
    void syncBackground()
    {
        const auto it = m_textures.find("BCCustomBackground");
        m_silhouette.setBackground(it == m_textures.end() ? cv::Mat() : it->second);
    }

    // Takes the strongest setting among the nodes, not the sum: 0.3 on one and 0.7 on another give
    // 0.7. The result stays within 0 to 1 because stored values were clamped, and it is 0 for a
    // key nobody set.
    float value(const char* key) const
    {
        float best = 0.0f;
        for (const auto& [nodeKey, v] : m_values)
            if (nodeKey.second == key)
                best = std::max(best, v);
        return best;
    }

    void smooth(cv::Mat& y, const cv::Mat& u, const cv::Mat& v, float s);
    void toneLuma(cv::Mat& y);
    void sharpen(cv::Mat& y, float amount, double sigma);
    void colour(cv::Mat& u, cv::Mat& v);
    void applyFilter(cv::Mat& y, cv::Mat& u, cv::Mat& v);

    bool m_initialised = false;
    bool m_enabled = false;
    std::set<std::string> m_nodes;
    std::vector<std::string> m_tags;
    // Keyed by (trimmed node path, feature key). Each path here is also in m_nodes.
    std::map<std::pair<std::string, std::string>, float> m_values;
    std::unique_ptr<ColourCube> m_filter;
    float m_filterIntensity = 0.0f;
    // The current frame as I420: full-size Y, then quarter-size U and V. The effects edit it in
    // place through views.
    std::vector<std::uint8_t> m_output;
    bool m_hasOutput = false;
    // Extras
    std::vector<std::uint8_t> m_rgbaInput; // as I420
    std::vector<std::uint8_t> m_rgbaOutput;
    int m_lastFormat = kFormatI420;
    // Changed only when process() succeeds, so after a failure it still tells the cost of an
    // earlier frame.
    std::int64_t m_lastCostMs = 0;
    std::string m_sticker;
    std::map<std::string, cv::Mat> m_textures;
    Silhouette m_silhouette;
    FaceShaper m_shaper;
};

int Handle::processUnguarded(int width, int height, const std::uint8_t* data, int format)
{
    const auto started = std::chrono::steady_clock::now();
    m_lastFormat = format;
    int result = kEffectOk;
    if (format == kFormatI420) {
        result = processFrame(width, height, data, format);
    } else if (format == kFormatRgba) {
        // Cleared here because the checks below can return before processFrame() gets to clear it.
        m_hasOutput = false;
        if (!m_initialised)
            return kEffectNotInitialised;
        // The same limits as in processFrame(), needed earlier because the I420 conversion already
        // reads the pixels and requires even sides.
        if (!data || width <= 0 || height <= 0 || width % 2 || height % 2 || width > 4096 || height > 4096)
            return kEffectInvalidArgument;
        const cv::Mat rgba(height, width, CV_8UC4, const_cast<std::uint8_t*>(data));
        cv::Mat i420;
        cv::cvtColor(rgba, i420, cv::COLOR_RGBA2YUV_I420);
        // Kept beside m_output as the untouched reference for the comparison at the end;
        // processFrame() works on its own copy.
        m_rgbaInput.assign(i420.data, i420.data + i420.total());
        result = processFrame(width, height, m_rgbaInput.data(), kFormatI420);
    } else {
        return processFrame(width, height, data, format); // its refusal
    }
    if (result != kEffectOk || !m_hasOutput)
        return result;
    // Runs after all other effects and before the RGBA result is built, so its changes are carried
    // into that result as well. A caller of processFrame() alone does not get this step.
    if (m_enabled && mattingOn() && m_silhouette.hasBackground())
        m_silhouette.apply(m_output.data(), width, height);
    if (format == kFormatRgba) {
        // The input plus what the effects changed, so that pixels no effect
        // touched come back exactly (an RGBA-I420-RGBA trip alone would blur
        // colour edges); the alpha passes through.
        const cv::Mat before(height * 3 / 2, width, CV_8U, m_rgbaInput.data());
        // Both pictures go through the same conversion, so its error cancels in the difference.
        const cv::Mat after(height * 3 / 2, width, CV_8U, m_output.data());
        cv::Mat rgbBefore, rgbAfter;
        cv::cvtColor(before, rgbBefore, cv::COLOR_YUV2RGB_I420);
        cv::cvtColor(after, rgbAfter, cv::COLOR_YUV2RGB_I420);
        m_rgbaOutput.assign(data, data + std::size_t(width) * height * 4);
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* b = rgbBefore.ptr<std::uint8_t>(row);
            const std::uint8_t* a = rgbAfter.ptr<std::uint8_t>(row);
            std::uint8_t* out = m_rgbaOutput.data() + std::size_t(row) * width * 4;
            for (int col = 0; col < width; ++col)
                for (int k = 0; k < 3; ++k) {
                    // With 200 in the input, 198 before the effects and 210 after them, the delta
                    // is 12 and the output 212. Sums outside 0 to 255 are clipped.
                    const int delta = int(a[col * 3 + k]) - int(b[col * 3 + k]);
                    if (delta)
                        out[col * 4 + k] = cv::saturate_cast<std::uint8_t>(out[col * 4 + k] + delta);
                }
        }
    }
    m_lastCostMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    return kEffectOk;
}

// Skin by chroma (the usual Cb/Cr box), feathered so the smoothing fades out
// at the edge of the skin instead of stopping at a line.
void Handle::smooth(cv::Mat& y, const cv::Mat& u, const cv::Mat& v, float s)
{
    cv::Mat uIn, vIn, mask;
    // Both ranges include their ends, and a pixel must fall in both to count as skin. The mask has
    // the half-size chroma resolution, so it is scaled up to the luma size before use.
    cv::inRange(u, 77, 127, uIn);
    cv::inRange(v, 133, 173, vIn);
    cv::bitwise_and(uIn, vIn, mask);
    cv::Mat maskFull;
    cv::resize(mask, maskFull, y.size(), 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(maskFull, maskFull, cv::Size(9, 9), 0);

    // bilateralFilter cannot work in place, hence the separate picture. A stronger setting also
    // widens the luma differences it smooths across, with sigma going from 10 towards 50.
    cv::Mat filtered;
    const double sigmaColour = 10.0 + 40.0 * s;
    cv::bilateralFilter(y, filtered, 5, sigmaColour, 5.0);
    const int weight = static_cast<int>(std::lround(s * 256.0f));
    for (int row = 0; row < y.rows; ++row) {
        std::uint8_t* out = y.ptr<std::uint8_t>(row);
        const std::uint8_t* f = filtered.ptr<std::uint8_t>(row);
        const std::uint8_t* m = maskFull.ptr<std::uint8_t>(row);
        for (int col = 0; col < y.cols; ++col) {
            // Fixed-point blend with 256 as one. At s = 0.5 the weight is 128, so full skin gets
            // an even mix; where the mask is 0, w is 0 and the luma comes back unchanged.
            const int w = (weight * m[col]) / 255; // 0..256
            out[col] = static_cast<std::uint8_t>((out[col] * (256 - w) + f[col] * w + 128) >> 8);
        }
    }
}

void Handle::toneLuma(cv::Mat& y)
{
    const float whiten = value("whiten");
    const float light = std::max(value("Intensity_Light"), value("Intensity_Highlight"));
    const float contrast = value("Intensity_Contrast");
    if (whiten <= 0.0f && light <= 0.0f && contrast <= 0.0f)
        return;
    // Each result depends on the input level alone, so 256 entries are computed once and looked up
    // for every pixel.
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0;
        // gain that fades to nothing at black and white
        x += 0.6 * whiten * x * (1.0 - x);
        // Light raises all levels by the same step, up to 0.15 of the range. Contrast comes after
        // it and stretches around mid-grey: at full strength 0.8 becomes 0.5 + 0.3 * 1.5 = 0.95.
        x += 0.15 * light;
        x = 0.5 + (x - 0.5) * (1.0 + 0.5 * contrast);
        table.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(x * 255.0 + 0.5);
    }
    cv::LUT(y, table, y);
}

// Unsharp mask: adds amount times the difference between the luma and its blur. With amount 1.5, a
// pixel of 120 over a blur of 110 becomes 135; flat areas stay as they are. Sigma sets the size of
// detail that is raised.
void Handle::sharpen(cv::Mat& y, float amount, double sigma)
{
    cv::Mat blurred;
    if (sigma > 3.0) {
        // A wide blur is as good from a quarter-size picture, and far cheaper.
        cv::Mat small;
        cv::resize(y, small, cv::Size(y.cols / 4, y.rows / 4), 0, 0, cv::INTER_AREA);
        // Sigma shrinks with the picture: 8 at full size is 2 at a quarter.
        cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / 4.0);
        cv::resize(small, blurred, y.size(), 0, 0, cv::INTER_LINEAR);
    } else {
        cv::GaussianBlur(y, blurred, cv::Size(0, 0), sigma);
    }
    cv::addWeighted(y, 1.0 + amount, blurred, -amount, 0.0, y);
}

void Handle::colour(cv::Mat& u, cv::Mat& v)
{
    const float temperature = value("Intensity_Temperature");
    const float hue = value("Intensity_Hue");
    const float saturation = value("Intensity_Saturation");
    if (temperature <= 0.0f && hue <= 0.0f && saturation <= 0.0f)
        return;
    const double angle = hue * 0.5; // radians, up to about 29 degrees
    const double gain = 1.0 + 0.6 * saturation;
    // Hue and saturation together form one rotation and scaling of the chroma around its neutral
    // point, 128.
    const double c = std::cos(angle) * gain;
    const double sn = std::sin(angle) * gain;
    const double warm = 12.0 * temperature;
    for (int row = 0; row < u.rows; ++row) {
        std::uint8_t* pu = u.ptr<std::uint8_t>(row);
        std::uint8_t* pv = v.ptr<std::uint8_t>(row);
        for (int col = 0; col < u.cols; ++col) {
            // Both values are read before either is written, since each result needs the old pair.
            // Warmth then lowers U and raises V: at temperature 1 a neutral 128/128 turns into
            // 116/140.
            const double cb = pu[col] - 128.0;
            const double cr = pv[col] - 128.0;
            pu[col] = cv::saturate_cast<std::uint8_t>(128.0 + c * cb - sn * cr - warm);
            pv[col] = cv::saturate_cast<std::uint8_t>(128.0 + sn * cb + c * cr + warm);
        }
    }
}

void Handle::applyFilter(cv::Mat& y, cv::Mat& u, cv::Mat& v)
{
    const int w = y.cols;
    const int h = y.rows;
    // cvtColor wants the three planes stacked in one picture of h * 3 / 2 rows. The memcpy calls
    // rely on U and V having no row padding, as is true of the views made in processFrame().
    cv::Mat i420(h * 3 / 2, w, CV_8U);
    y.copyTo(i420.rowRange(0, h));
    std::memcpy(i420.ptr(h), u.data, u.total());
    std::memcpy(i420.ptr(h) + u.total(), v.data, v.total());
    cv::Mat bgr;
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
    const int weight = static_cast<int>(std::lround(m_filterIntensity * 256.0f));
    const auto& cells = m_filter->cells;
    for (int row = 0; row < h; ++row) {
        cv::Vec3b* p = bgr.ptr<cv::Vec3b>(row);
        for (int col = 0; col < w; ++col) {
            const cv::Vec3b in = p[col];
            // Rounds 0..255 to the nearest of 64 levels: 0 gives 0, 128 gives 32 and 255 gives 63.
            // The nearest cell is taken without interpolation, and the index formula must match
            // the one in ColourCube::load().
            const int b = (in[0] * 63 + 127) / 255;
            const int g = (in[1] * 63 + 127) / 255;
            const int r = (in[2] * 63 + 127) / 255;
            const cv::Vec3b out = cells[(b * 64 + g) * 64 + r];
            for (int k = 0; k < 3; ++k)
                p[col][k] = static_cast<std::uint8_t>((in[k] * (256 - weight) + out[k] * weight + 128) >> 8);
        }
    }
    // The planes are copied back into the views, because the result has to end up in m_output.
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    i420.rowRange(0, h).copyTo(y);
    std::memcpy(u.data, i420.ptr(h), u.total());
    std::memcpy(v.data, i420.ptr(h) + u.total(), v.total());
}

// Refuses bad input with no output left, then copies the frame and edits the copy. Exceptions pass
// through to the caller; process() is the entry that catches them.
int Handle::processFrame(int width, int height, const std::uint8_t* data, int format)
{
    m_hasOutput = false;
    if (!m_initialised)
        return kEffectNotInitialised;
    if (format != kFormatI420) {
        logLine("frame format %d is not supported", format);
        return kEffectUnsupportedFormat;
    }
    if (!data || width <= 0 || height <= 0 || width % 2 || height % 2 || width > 4096 || height > 4096)
        return kEffectInvalidArgument;
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    const std::size_t size = lumaSize * 3 / 2;
    m_output.assign(data, data + size);
    m_hasOutput = true;
    // A disabled handle still delivers output: an exact copy of the input.
    if (!m_enabled)
        return kEffectOk;

    // Views into m_output, not copies. At 640 x 480 the luma takes 307200 bytes and each chroma
    // plane 76800. An effect has to keep a plane's size and type, or OpenCV would allocate new
    // memory and the change would miss the buffer.
    cv::Mat y(height, width, CV_8U, m_output.data());
    cv::Mat u(height / 2, width / 2, CV_8U, m_output.data() + lumaSize);
    cv::Mat v(height / 2, width / 2, CV_8U, m_output.data() + lumaSize + lumaSize / 4);

    ShapeAmounts shape;
    shape.eyes = value("Internal_Deform_Eye");
    shape.face = std::max(value("Internal_Deform_Face"), value("Internal_Deform_Overall"));
    shape.jaw = value("Internal_Deform_Zoom_Jawbone");
    shape.chin = value("Internal_Deform_Chin");
    shape.forehead = value("Internal_Deform_Forehead");
    shape.teeth = value("BEF_BEAUTY_WHITEN_TEETH");
    shape.eyeLight = value("BEF_BEAUTY_BRIGHTEN_EYE");
    shape.pouch = value("BEF_BEAUTY_REMOVE_POUCH");
    shape.folds = value("BEF_BEAUTY_SMILES_FOLDS");
    // On the face as the camera gave it, before the tones move the luma
    // the detector reads.
    if (shape.any())
        m_shaper.apply(m_output.data(), width, height, shape);
    // Comes before colour(), which shifts the chroma that the skin mask is drawn from.
    if (const float s = value("smooth"); s > 0.0f)
        smooth(y, u, v, s);
    toneLuma(y);
    // "sharp" works on fine detail with a narrow blur, "clear" on broad local contrast with a wide
    // one. Both follow the tone curve, so they act on the adjusted luma.
    if (const float s = value("sharp"); s > 0.0f)
        sharpen(y, 1.5f * s, 1.0);
    if (const float s = value("clear"); s > 0.0f)
        sharpen(y, 0.8f * s, 8.0);
    colour(u, v);
    if (m_filter && m_filterIntensity > 0.0f)
        applyFilter(y, u, v);
    return kEffectOk;
}

// Owns at most one handle and returns the same pointer until it is released.
class Manager final : public EffectManager
{
public:
    void prepare() override { m_prepared = true; }

    EffectHandle* effectHandle() override
    {
        if (!m_prepared)
            return nullptr;
        // Created on first request. The nothrow form gives null when memory for the object cannot
        // be had, and a later call tries again.
        if (!m_handle)
            m_handle.reset(new (std::nothrow) Handle);
        return m_handle.get();
    }

    void releaseEffectHandle(EffectHandle* handle) override
    {
        // A null or unknown pointer is ignored, so only the handle given out by this manager can
        // be destroyed here.
        if (handle && handle == m_handle.get())
            m_handle.reset();
    }

    void tearDown() override
    {
        // Pointers to the handle and its output are invalid from here on, and prepare() is needed
        // before a new handle can be had.
        m_handle.reset();
        m_prepared = false;
    }

    ~Manager() override = default;

private:
    bool m_prepared = false;
    std::unique_ptr<Handle> m_handle;
};

} // namespace
} // namespace effect_kit

extern "C" {

effect_kit::EffectManager* createEffectManager()
{
    // Exceptions must not cross the C interface, so a failure is returned as null.
    try {
        return new effect_kit::Manager;
    } catch (...) {
        return nullptr;
    }
}

void destroyEffectManager(effect_kit::EffectManager* manager)
{
    // The cast holds only for pointers from createEffectManager(). Null does nothing, and a handle
    // still held is destroyed along with its manager.
    delete static_cast<effect_kit::Manager*>(manager);
}

effect_kit::EffectHandleExtras* effectHandleExtras(effect_kit::EffectHandle* handle)
{
    // Goes down to the concrete type first, as the two interfaces are separate bases and may sit
    // at different addresses in the object. The result is the same object seen another way: it is
    // not released separately and ends with the handle.
    return handle ? static_cast<effect_kit::Handle*>(handle) : nullptr;
}
}
