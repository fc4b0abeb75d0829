// Writes the effect kit's resource folder: the model folder, the composer
// node folders, one lookup picture per colour filter and the background
// matting sticker with its built-in background picture.
//
// Usage: tavlo-effect-resources <resource folder>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds the resource tree under the folder given on the command line, in one pass and without
// input files. Colour filters are functions on doubles from 0 to 1; writeCube samples each one at
// 64 levels per channel and stores the answers as a picture, so a filter is pure data at run time.
// Functions may leave the 0 to 1 range, as values are clamped only when they become bytes. Folders
// are made before the files in them, because neither the streams nor imwrite create any.
struct Rgb
{
    double r, g, b;
};

using Look = std::function<Rgb(Rgb)>;

double luma(const Rgb& c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Moves each channel away from or towards the colour's luma, which stays the same before clamping.
// Gain 0 gives grey, 1 changes nothing and 1.3 strengthens. With gain 0.5, (1, 0.5, 0) has luma
// 0.5925 and becomes about (0.796, 0.546, 0.296).
Rgb saturate(Rgb c, double gain)
{
    const double y = luma(c);
    return {y + (c.r - y) * gain, y + (c.g - y) * gain, y + (c.b - y) * gain};
}

// Scales each channel by its own factor, so black stays black and greys take on a cast.
Rgb tint(Rgb c, double r, double g, double b)
{
    return {c.r * r, c.g * g, c.b * b};
}

// Lays the 64 x 64 x 64 cube out as 8 x 8 tiles: blue picks the tile, green the row and red the
// column. Levels r 49, g 30, b 15 go to row 94, column 497. Readers must use the same formula.
// Returns false if the picture can't be written.
bool writeCube(const fs::path& file, const Look& look)
{
    cv::Mat picture(512, 512, CV_8UC3);
    for (int b = 0; b < 64; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r) {
                const Rgb out = look({r / 63.0, g / 63.0, b / 63.0});
                // OpenCV stores blue first, so the channels are swapped here. saturate_cast
                // clamps: a red of 1.08 would be 275 and is stored as 255.
                picture.at<cv::Vec3b>((b / 8) * 64 + g, (b % 8) * 64 + r) =
                    cv::Vec3b(cv::saturate_cast<uchar>(out.b * 255.0 + 0.5),
                              cv::saturate_cast<uchar>(out.g * 255.0 + 0.5),
                              cv::saturate_cast<uchar>(out.r * 255.0 + 0.5));
            }
    return cv::imwrite(file.string(), picture);
}

} // namespace

// Exits with 0 when done, 1 when a picture can't be written and 2 on wrong usage. Running it again
// on the same folder overwrites the files.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // With an error_code, create_directories reports trouble here instead of throwing; a filter
    // folder that can't be made then ends the run through the failed picture write.
    std::error_code error;

    const char* nodes[] = {"ComposeMakeup/beauty_IOS_lite",       "ComposeMakeup/beauty_4Items",
                           "ComposeMakeup/reshape_lite_eye_size", "ComposeMakeup/reshape_lite",
                           "ComposeMakeup/palette/color",         "ComposeMakeup/palette/light",
                           "ComposeMakeup/palette/contrast"};
    for (const char* node : nodes) {
        fs::create_directories(root / node, error);
        std::ofstream(root / node / "node.txt") << node << "\n";
    }
    fs::create_directories(root / "model", error);
    std::ofstream(root / "model" / "skin_chroma.txt") << "Cb 77..127 Cr 133..173\n";

    const std::vector<std::pair<const char*, Look>> filters{
        {"Filter_38_F1", [](Rgb c) { return tint(c, 1.08, 1.0, 0.88); }},
        {"Filter_25_Po3", [](Rgb c) { return tint(c, 0.9, 1.0, 1.1); }},
        {"Filter_48_4001",
         [](Rgb c) {
             // The first two rows of weights add up to 1.351 and 1.203, so light colours clip in
             // red and green, while white's blue stops at 0.937. That gives the warm brown cast.
             return Rgb{0.393 * c.r + 0.769 * c.g + 0.189 * c.b, 0.349 * c.r + 0.686 * c.g + 0.168 * c.b,
                        0.272 * c.r + 0.534 * c.g + 0.131 * c.b};
         }},
        {"Filter_24_Po2",
         [](Rgb c) {
             // Squeezes the range to 0.1..0.9, which lifts black and dims white.
             return Rgb{0.1 + 0.8 * c.r, 0.1 + 0.8 * c.g, 0.1 + 0.8 * c.b};
         }},
        {"Filter_50_4003",
         [](Rgb c) {
             // Stretches contrast around 0.5: 0.2 becomes 0.11, and 0 becomes -0.15, which is
             // clamped to 0 on writing.
             auto s = [](double x) { return 0.5 + (x - 0.5) * 1.3; };
             return Rgb{s(c.r), s(c.g), s(c.b)};
         }},
        {"Filter_01_38", [](Rgb c) { return tint(c, 1.06, 0.96, 1.02); }},
        {"Filter_49_4002", [](Rgb c) { return tint(c, 0.96, 1.06, 0.96); }},
        {"Filter_23_Po1", [](Rgb c) { return saturate(c, 0.5); }},
        {"Filter_05_10", [](Rgb c) { return saturate(c, 0.0); }},
        {"Filter_02_14", [](Rgb c) { return saturate(c, 1.3); }},
    };
    for (const auto& [name, look] : filters) {
        const fs::path folder = root / "Filter" / name;
        fs::create_directories(folder, error);
        if (!writeCube(folder / "lut.png", look)) {
            std::fprintf(stderr, "cannot write %s\n", (folder / "lut.png").string().c_str());
            return 1;
        }
    }

    // The matting sticker's own background: a sky over two green hills.
    const fs::path matting = root / "stickers_resource" / "stickers" / "matting_bg";
    fs::create_directories(matting / "AmazingFeature" / "image", error);
    std::ofstream(matting / "sticker.txt") << "background matting\n";
    cv::Mat background(480, 640, CV_8UC3);
    for (int y = 0; y < background.rows; ++y)
        background.row(y).setTo(cv::Scalar(235 - y / 8, 200 - y / 10, 120 + y / 12));
    cv::circle(background, cv::Point(520, 90), 45, cv::Scalar(90, 220, 250), cv::FILLED, cv::LINE_AA);
    // Angles 180 to 360 draw the upper half, since y grows downwards. The centre lies below the
    // last row, so only the crest shows, from row 320 down; the second hill is drawn over it and
    // starts at row 350.
    cv::ellipse(background, cv::Point(150, 520), cv::Size(380, 200), 0, 180, 360, cv::Scalar(70, 160, 60),
                cv::FILLED, cv::LINE_AA);
    cv::ellipse(background, cv::Point(560, 540), cv::Size(340, 190), 0, 180, 360, cv::Scalar(50, 130, 40),
                cv::FILLED, cv::LINE_AA);
    const fs::path picture = matting / "AmazingFeature" / "image" / "background.png";
    if (!cv::imwrite(picture.string(), background)) {
        std::fprintf(stderr, "cannot write %s\n", picture.string().c_str());
        return 1;
    }
    fs::create_directories(root / "faceCache", error);
    return 0;
}
