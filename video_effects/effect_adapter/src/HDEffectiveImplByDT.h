#pragma once

// The library's one implementation of IHDEffective, over the effect kit's
// sample classes: parameters become items of the beauty controller, frames
// go through the process's effect handle. The handle, the controller and the
// GL libraries are made by the first init and kept for the process.
//
// Threads: parameter calls on the caller's threads; frames on the caller's
// thread (synchronous) or on the worker. Frames and the parameters' kit
// calls run one at a time under the frame mutex. OnProfileChanged runs on
// the thread that made the object.

#include "effect_adapter/IHDEffective.h"
#include "redact/LogLine.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace effect_samples {
class BEProfileVC;
struct BEEffectKit;
} // namespace effect_samples

namespace HDEffect {

class HDEffectiveImplByDT : public QObject, public IHDEffective
{
    Q_OBJECT

public:
    // Frames kept while the worker is stopped or waits for init.
    static constexpr std::size_t kQueueLimit = 60;

    HDEffectiveImplByDT();
    ~HDEffectiveImplByDT() override;

    void setObserver(IHDEffectiveObsever* observer) override;
    bool init(bool loadSavedSettings) override;
    void setCanApplyEffect(bool allowed) override;
    bool canApplyEffect() override;
    void start() override;
    void stop() override;
    void dealVideoFrameByAsyncMode(std::shared_ptr<HDEffectFrame> frame) override;
    void dealVideoFrameBySyncMode(std::shared_ptr<HDEffectFrame> frame, std::int32_t mode) override;
    std::vector<std::int32_t> getBeautyFaceTypes() override;
    void setBeautyFaceEnable(std::int32_t type, bool enabled) override;
    void updateBeautyFaceValue(std::int32_t type, std::int32_t value) override;
    std::vector<std::int32_t> getBeautyReshapeTypes() override;
    void setBeautyReshapeEnable(std::int32_t type, bool enabled) override;
    void updateBeautyReshapeValue(std::int32_t type, std::int32_t value) override;
    void setBeautyQualityEnable(std::int32_t type, bool enabled) override;
    void updateBeautyQualityValue(std::int32_t type, std::int32_t value) override;
    void setBeautyFilter(std::int32_t filter) override;
    std::vector<std::int32_t> getStickerTypes() override;
    void setBeautySticker(std::int32_t type, bool enabled) override;
    void setVirtualBackground(bool enabled, const char* imageUrl) override;
    void setReserved(std::int32_t value) override;
    std::vector<std::int32_t> getReserved() override;

    // What the tests look at.
    std::pair<int, int> workSize();
    std::pair<std::size_t, std::size_t> workBufferBytes();
    std::size_t queuedFrames();
    bool workerRunning();
    // The effect log file (in the per-user logs folder).
    static QString effectLogPath();

    // Type tables.
    static int faceTypeToNode(int type);
    static int reshapeTypeToNode(int type);
    static int qualityTypeToNode(int type);
    static QString filterNameOf(int number);

public slots:
    void OnProfileChanged(QString fps, QString renderCost, int width, int height);

private:
    void writeEffectLog(const std::string& text);
    void openEffectLog();
    void loadSavedSettings();
    void updateComposerNodeValue(int node, float intensity);
    void applySticker(const std::string& name);
    void frameWorkerLoop();
    void resizeWork(int width, int height);
    bool acceptable(const HDEffectFrame& frame);

    std::atomic<IHDEffectiveObsever*> m_observer{nullptr};
    logline::LineFile m_logFile;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<std::uint8_t[]> m_rgbaBuffer;
    std::unique_ptr<std::uint8_t[]> m_i420Buffer;
    std::size_t m_rgbaBytes = 0;
    std::size_t m_i420Bytes = 0;
    int m_workWidth = 0;
    int m_workHeight = 0;
    std::deque<std::shared_ptr<HDEffectFrame>> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    std::uint64_t m_dropped = 0;
    std::int64_t m_lastDropLogMs = 0;
    std::atomic<bool> m_canApplyEffect{true};
    std::unique_ptr<effect_samples::BEProfileVC> m_profiler;
    // Guards the work buffers and every call into the kit's handle, which
    // takes one thread at a time (frames, parameters, init's settings);
    // recursive for an observer that sets a parameter from onEffectLog.
    std::recursive_mutex m_frameMutex;
    std::set<std::pair<int, int>> m_refusedSizes;
    std::mutex m_workerMutex; // start and stop
    void stopWorker();
};

namespace adapter_testing {
// Back to the state before the first init (handle, controller, tables), with
// that kit for the next init and that program folder in place of the
// application's; for tests only.
void ResetProcessState(const effect_samples::BEEffectKit& kit, const QString& programFolder);
} // namespace adapter_testing

} // namespace HDEffect
