#pragma once

// Shared pieces of the overlay tests: PNG files written into a temporary
// folder, frames, the overlay's log files read back, the library opened by
// path, and a clock the test moves by hand.

#include "decorations/IFaceSceneOverlay.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace overlay_test {

std::u16string Wide(const QString& text);

// Writes image as a PNG (alpha kept, not premultiplied) and returns its path.
QString WritePng(const QTemporaryDir& dir, const QString& name, const QImage& image);
// A width x height picture of one colour (non-premultiplied RGBA).
QImage Filled(int width, int height, QColor colour);

// The overlay's log files of this process, and the text of one (records
// unscrambled, as UTF-8).
std::set<std::string> OverlayLogFiles();
std::string LogFileText(const std::string& path);
// The one file in after that is not in before, or "".
std::string NewLogFile(const std::set<std::string>& before, const std::set<std::string>& after);

// The library opened by path, as the decoration library does.
class OverlayLibrary
{
public:
    OverlayLibrary();
    ~OverlayLibrary();
    bool Loaded() const { return m_handle != nullptr; }
    IFaceSceneOverlay* Create() const;
    void Destroy(IFaceSceneOverlay* overlay) const;
    void Close();

private:
    void* m_handle = nullptr;
    CreatIFaceSceneOverlayFn m_create = nullptr;
    DestroyIFaceSceneOverlayFn m_destroy = nullptr;
};

bool LibraryMapped();

// The engines' clock, moved by the test.
struct ManualClock
{
    ManualClock();
    ~ManualClock();
    static void Set(std::int64_t ms);
    static void Advance(std::int64_t ms);
};

inline FacePoint Point(int x, int y)
{
    return FacePoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

} // namespace overlay_test
