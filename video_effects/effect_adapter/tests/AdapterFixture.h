/*
 * The tests see what the adapter did in three places: the global recorder() for calls on the kit,
 * Observer for log lines and processed frames, and MainLog for the text of the main log. SetUp
 * runs fresh(), which drops the old adapter before it resets the shared process state, then hands
 * the new adapter a pointer to the fixture's observer. OwnedFrame builds input frames whose pixel
 * memory stays with the test, so the planes can be checked after a call. Tests that care only
 * about later calls start with initAndForget(), which clears what init recorded.
 */
#pragma once

// A fresh adapter over a kit for each test: the process state reset, the
// build's effect folder as the program folder, an observer that keeps
// every log line and processed frame.

#include "HDEffectiveImplByDT.h"
#include "RecordingKit.h"
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace effect_test {

// One mutex guards both lists, so callbacks may come from another thread while the test reads; the
// getters return copies for the same reason.
class Observer : public HDEffect::IHDEffectiveObsever
{
public:
    void onEffectLog(const char* line) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(line);
    }
    void onReserved1() override {}
    void onReserved3() override {}
    void onFrameProcessed(std::shared_ptr<HDEffect::HDEffectFrame> frame) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    std::vector<std::shared_ptr<HDEffect::HDEffectFrame>> frames()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    // True once at least count frames have arrived since the last clear(), false if the time runs
    // out first. The condition is tested before any sleep, so frames that came earlier count too.
    bool waitForFrames(std::size_t count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                  [&] { return m_frames.size() >= count; });
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
        m_frames.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::shared_ptr<HDEffect::HDEffectFrame>> m_frames;
};

// The main log's text, written through the lines the adapter gave it.
class MainLog
{
public:
    MainLog() { LogManager::InitInstance({LogManager::LOG_MAIN}); }
    ~MainLog() { LogManager::UninitInstance(); }
    QByteArray text()
    {
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// A frame and the planes it points into.
struct OwnedFrame
{
    // The record points into the vectors below. Moving an OwnedFrame keeps those addresses valid,
    // but a copy would share this record, whose pointers still lead to the first object's planes.
    std::shared_ptr<HDEffect::HDEffectFrame> record = std::make_shared<HDEffect::HDEffectFrame>();
    std::vector<std::uint8_t> planes[3];

    static OwnedFrame rgba(int w, int h, std::uint8_t fill = 10)
    {
        OwnedFrame f;
        f.record->pixelLayout = HDEffect::kLayoutRgba;
        f.record->width = w;
        f.record->height = h;
        f.planes[0].assign(std::size_t(w) * h * 4, fill);
        f.record->planes[0] = f.planes[0].data();
        return f;
    }
    // Each plane exactly as large as the frame's size asks, plus one guard
    // byte (value 77) that nothing may write.
    static OwnedFrame i420(int w, int h, std::uint8_t fill = 10)
    {
        OwnedFrame f;
        f.record->pixelLayout = HDEffect::kLayoutI420;
        f.record->width = w;
        f.record->height = h;
        const std::size_t n = std::size_t(w) * h;
        // For 16 x 16 this gives 256, 64 and 64 bytes, held in vectors of 257, 65 and 65.
        const std::size_t sizes[3] = {n, n / 4, n / 4};
        for (int i = 0; i < 3; ++i) {
            f.planes[i].assign(sizes[i] + 1, fill);
            f.planes[i].back() = 77;
            f.record->planes[i] = f.planes[i].data();
        }
        return f;
    }
};

class AdapterFixture : public ::testing::Test
{
protected:
    void SetUp() override { fresh(recordingKit()); }
    void TearDown() override { adapter.reset(); }

    void fresh(const effect_samples::BEEffectKit& kit)
    {
        adapter.reset();
        const QString folder = QDir::cleanPath(testsupport::BinDir() + QStringLiteral("/QZEffect"));
        recorder().resource = (folder + QStringLiteral("/resource/")).toStdString();
        recorder().ready = true;
        recorder().noOutput = false;
        HDEffect::adapter_testing::ResetProcessState(kit, folder);
        recorder().clear();
        observer.clear();
        adapter = std::make_unique<HDEffect::HDEffectiveImplByDT>();
        adapter->setObserver(&observer);
    }

    void initAndForget(bool saved = false)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(adapter->init(saved));
        recorder().clear();
        observer.clear();
    }

    // Declared before the adapter, which keeps a raw pointer to it, so it is destroyed later.
    Observer observer;
    std::unique_ptr<HDEffect::HDEffectiveImplByDT> adapter;
};

} // namespace effect_test
