// Draws the default virtual background, a quiet study room at 640 x 480,
// and writes it as a JPEG: tavlo-effect-background OUT.jpg

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main(int argc, char** argv)
{
    // Exit codes tell the failures apart: 2 for a wrong argument count, 1 when the image cannot be
    // written, 0 on success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavlo-effect-background OUT.jpg\n");
        return 2;
    }
    cv::Mat room(480, 640, CV_8UC3);
    // Wall: warm, lighter towards the top; a wooden floor below.
    for (int y = 0; y < 480; ++y) {
        // t is 0 in the top row and exactly 1 in row 479, so the wall starts at (210, 230, 250) in
        // blue, green, red order, and no channel passes 255 and wraps in the uchar cast.
        const double t = y / 479.0;
        const cv::Vec3b wall(uchar(170 + 40 * (1 - t)), uchar(200 + 30 * (1 - t)), uchar(225 + 25 * (1 - t)));
        const cv::Vec3b floor(uchar(60 + 20 * t), uchar(95 + 25 * t), uchar(140 + 30 * t));
        for (int x = 0; x < 640; ++x) {
            room.at<cv::Vec3b>(y, x) = y < 380 ? wall : floor;
        }
    }
    for (int x = 0; x < 640; x += 80) {
        // Joints slant 40 pixels left over the 100 floor rows; the first ends at x = -40 and is
        // clipped at the image edge.
        cv::line(room, cv::Point(x, 380), cv::Point(x - 40, 480), cv::Scalar(50, 80, 120), 2, cv::LINE_AA);
    }
    cv::line(room, cv::Point(0, 380), cv::Point(640, 380), cv::Scalar(70, 90, 110), 3, cv::LINE_AA);
    // A window with sky and a hill.
    cv::rectangle(room, cv::Rect(40, 60, 170, 200), cv::Scalar(235, 200, 150), cv::FILLED);
    // Rows grow downwards, so 180 to 360 degrees is the upper half: the hill peaks at row 200 and
    // its base sits on the sill at 260. The frame and bars come later so that they lie over sky,
    // hill and sun.
    cv::ellipse(room, cv::Point(125, 260), cv::Size(120, 60), 0, 180, 360, cv::Scalar(110, 170, 90),
                cv::FILLED, cv::LINE_AA);
    cv::circle(room, cv::Point(170, 100), 18, cv::Scalar(120, 230, 250), cv::FILLED, cv::LINE_AA);
    cv::rectangle(room, cv::Rect(40, 60, 170, 200), cv::Scalar(250, 250, 250), 8);
    cv::line(room, cv::Point(125, 60), cv::Point(125, 260), cv::Scalar(250, 250, 250), 6);
    cv::line(room, cv::Point(40, 160), cv::Point(210, 160), cv::Scalar(250, 250, 250), 6);
    // A bookshelf on the right.
    cv::rectangle(room, cv::Rect(440, 80, 170, 300), cv::Scalar(40, 70, 110), cv::FILLED);
    const cv::Scalar books[] = {{60, 60, 200}, {200, 120, 40}, {60, 170, 60}, {40, 180, 230}, {170, 80, 150}};
    for (int shelf = 0; shelf < 3; ++shelf) {
        const int base = 170 + shelf * 95;
        cv::rectangle(room, cv::Rect(440, base, 170, 8), cv::Scalar(30, 50, 80), cv::FILLED);
        for (int b = 0; b < 9; ++b) {
            // Heights run from 55 to at most 79. Shelves are 95 apart with 8-pixel boards, which
            // leaves 87, so a book cannot reach the board above. Shelf 0, book 4 gives 55 + 28 %
            // 25 = 58.
            const int h = 55 + (b * 7 + shelf * 11) % 25;
            cv::rectangle(room, cv::Rect(452 + b * 17, base - h, 14, h), books[(b + shelf) % 5], cv::FILLED);
        }
    }
    // A plant in the corner.
    cv::rectangle(room, cv::Rect(250, 330, 50, 50), cv::Scalar(50, 90, 170), cv::FILLED);
    for (int leaf = 0; leaf < 7; ++leaf) {
        // Seven leaves share one centre and fan from -78 to 78 degrees in steps of 26; leaf 3
        // stands upright.
        cv::ellipse(room, cv::Point(275, 320), cv::Size(12, 45), leaf * 26 - 78, 0, 360,
                    cv::Scalar(60, 150, 70), cv::FILLED, cv::LINE_AA);
    }
    if (!cv::imwrite(argv[1], room, {cv::IMWRITE_JPEG_QUALITY, 90})) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
