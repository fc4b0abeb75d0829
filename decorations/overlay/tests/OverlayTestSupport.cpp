/*
 * Writes test pictures, reads overlay logs back, loads the overlay library at run time and
 * replaces the engines' clock. For a log, a test lists the files before and after a session, takes
 * the one that is new and has its records decoded to text. Objects made through the loaded library
 * have to be destroyed before it is closed, because their code goes with it. The manual clock's
 * time is one value for the whole process, so two such clocks would share it.
 */
#include "OverlayTestSupport.h"

#include "OverlayClock.h"
#include "base/AppFolders.h"
#include "base/LogRecord.h"
#include "base/TextConvert.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace overlay_test {

std::u16string Wide(const QString& text)
{
    return text.toStdU16String();
}

QString WritePng(const QTemporaryDir& dir, const QString& name, const QImage& image)
{
    const QString path = dir.filePath(name);
    image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
    return path;
}

QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour.rgba());
    return image;
}

std::set<std::string> OverlayLogFiles()
{
    std::set<std::string> files;
    const QDir logs(QString::fromStdString(avrt::AppFolders::LogsDir()));
    // The process id in the name keeps out logs of test programs running at the same time.
    const QString prefix = QStringLiteral("QZFaceSceneOverlay_%1_").arg(::getpid());
    for (const QString& name : logs.entryList({prefix + "*.log"}, QDir::Files)) {
        files.insert(logs.filePath(name).toStdString());
    }
    return files;
}

std::string LogFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string bytes = all.str();
    std::string text;
    std::size_t at = 0;
    // Reads four bytes, lowest first, whatever the alignment: 01 02 00 00 gives 513. The caller
    // makes sure that they exist.
    const auto word = [&bytes](std::size_t offset) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    while (at + avrt::kRecordHeaderBytes <= bytes.size()) {
        if (word(at) != avrt::kRecordMark) {
            break;
        }
        const std::uint32_t key = word(at + 12);
        const std::uint32_t length = word(at + 28);
        // A record cut short ends the reading, and the text gathered so far is returned.
        if (at + avrt::kRecordHeaderBytes + length > bytes.size()) {
            break;
        }
        auto* payload = reinterpret_cast<unsigned char*>(&bytes[at + avrt::kRecordHeaderBytes]);
        // Unscrambles in place, in the local copy of the file. The length counts bytes, hence the
        // half for UTF-16 units.
        avrt::ScrambleLogPayload(payload, length, key);
        text += avrt::Utf16ToUtf8(reinterpret_cast<const char16_t*>(payload), length / 2);
        at += avrt::kRecordHeaderBytes + length;
    }
    return text;
}

std::string NewLogFile(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::string found;
    for (const auto& file : after) {
        if (before.count(file) == 0) {
            // Two new files leave no single answer, so the result is empty, as for none.
            if (!found.empty()) {
                return "";
            }
            found = file;
        }
    }
    return found;
}

OverlayLibrary::OverlayLibrary()
{
    // RTLD_LOCAL keeps the library's symbols apart from the overlay code that the test program
    // uses directly.
    m_handle = ::dlopen(FACEOVERLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) {
        m_create = reinterpret_cast<CreatIFaceSceneOverlayFn>(::dlsym(m_handle, kCreatIFaceSceneOverlayName));
        m_destroy =
            reinterpret_cast<DestroyIFaceSceneOverlayFn>(::dlsym(m_handle, kDestroyIFaceSceneOverlayName));
    }
}

OverlayLibrary::~OverlayLibrary()
{
    Close();
}

IFaceSceneOverlay* OverlayLibrary::Create() const
{
    return m_create != nullptr ? m_create() : nullptr;
}

void OverlayLibrary::Destroy(IFaceSceneOverlay* overlay) const
{
    if (m_destroy != nullptr) {
        m_destroy(overlay);
    }
}

void OverlayLibrary::Close()
{
    // Clearing the handle makes a second call harmless; the destructor relies on that after an
    // explicit Close.
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
        m_handle = nullptr;
        m_create = nullptr;
        m_destroy = nullptr;
    }
}

// Asks the kernel's list of mappings, since dlclose may succeed and still leave a library loaded.
bool LibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libFaceSceneOverlay.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {
std::atomic<std::int64_t> g_manualNow{0};
std::int64_t ManualNow()
{
    return g_manualNow.load();
}
} // namespace

ManualClock::ManualClock()
{
    g_manualNow.store(100000);
    faceoverlay::SetOverlayClock(&ManualNow);
}

ManualClock::~ManualClock()
{
    faceoverlay::SetOverlayClock(nullptr);
}

void ManualClock::Set(std::int64_t ms)
{
    g_manualNow.store(ms);
}

void ManualClock::Advance(std::int64_t ms)
{
    g_manualNow.fetch_add(ms);
}

} // namespace overlay_test
