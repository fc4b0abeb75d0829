#pragma once

// The camera input's links to the two effect programs in "QZEffect": the
// video effect server (QZVideoEffectApp, over a pair of shared blocks of its
// own with the listener of ClientCommunicator) and, for teachers, the beauty
// processor (QZBeautyProcessor, over the beauty channel), and the exchange
// of camera frames with each. A program that is missing or ends leaves the
// frames as they are.
//
// Threads: the program runs (ProgramRun) live on a thread of their own
// whose event loop hears them start and end; the camera input's worker calls the frame
// exchange; the effect channel's listener takes processed frames; start and
// stop come from the room's threads and are queued there, without waiting;
// the object's own end (Retire) leaves it to a thread of its own.

#include "utils/ProgramRun.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BeautyShmChannel;
class ClientCommunicator;
struct EffectProgramEnd;
class ThreadTask;

// One camera frame as the engine hands it over.
struct InputFrameDesc
{
    int width;
    int height;
    int stride;
};

class InputEffectPrograms
{
public:
    InputEffectPrograms() = default;
    InputEffectPrograms(const InputEffectPrograms&) = delete;
    InputEffectPrograms& operator=(const InputEffectPrograms&) = delete;

    // The class the beauty events are written for.
    void SetCourse(quint64 courseId, int subCourseType);

    // The video effect server: (re)started with a background picture,
    // stopped with its channel; queued: the same on the process thread,
    // without waiting for it.
    void startVideoEffectProcess(const QString& backgroundPath);
    void freeVideoEffectProcess();
    void QueueVideoEffect(const QString& backgroundPath, bool on);
    // A program of that name left over from a crashed run (ChildPidFile) is
    // ended on the process thread, before what is queued after; the caller
    // does not wait.
    void QueueEndLeftover(const QString& name);
    // The server is meant to run and its channel is open.
    bool EffectActive() const { return m_open_video_effect.load() && m_videoEffectChannelReady.load(); }
    // The beauty processor, by the "/BeautyConfig/type" setting. The start
    // is queued on the process thread and returns at once; onStarted runs
    // there once the program runs.
    void initBeautyProcess();
    void startBeautyProcess(std::function<void()> onStarted = {});
    void stopBeautyProcess();
    // The beauty channel while the processor runs, else null; the number
    // of the next frame sent to it.
    std::shared_ptr<BeautyShmChannel> BeautyChannel();
    std::uint64_t NextBeautyFrameId() { return m_beautyFrameId.fetch_add(1); }
    // A picture of the server's, as the listener took it from its block.
    struct ProcessedFrame
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> data;
    };
    using Picture = std::shared_ptr<const ProcessedFrame>;
    // The server's picture for one frame: a picture the listener took, or,
    // once its copy went out with a frame (SpendPicture), the server's
    // block, which still holds it or a newer one.
    struct ServerPicture
    {
        Picture taken;
        bool fresh = false; // taken from the queue for this frame
        bool inBlock = false;
    };

    // The exchange with the server, in two steps. The server's picture
    // that replaces a frame of desc: the oldest queued one becomes the
    // current one; none when it is not of the frame's size or a screen is
    // shared. A taken picture is changed only by SpendPicture: the caller
    // copies from it without a lock.
    ServerPicture TakeServerPicture(const InputFrameDesc& desc);
    // A fresh picture over the frame and the camera's frame into the
    // picture's buffer in one pass (the frame's and the picture's memory
    // only), for the caller to send on from there; a later frame without
    // a new picture takes it from the server's block. False, nothing
    // changed, when the picture is not fresh or not the current one.
    bool SpendPicture(const ServerPicture& picture, std::uint8_t* data, const InputFrameDesc& desc);
    // The server's block's picture over the frame; with beauty, the frame
    // goes to the processor in the same pass (WriteFrameReplacing, frame
    // number id). False, nothing changed, when the block holds no picture
    // of the frame's size or stays locked.
    bool ReplaceFromServerBlock(std::uint8_t* data, const InputFrameDesc& desc, BeautyShmChannel* beauty,
                                std::uint64_t id);
    // A picture the server has made is taken now rather than at the
    // listener's next look, for the next frame to change places with;
    // never waits for the block.
    void TakeMadePicture();
    // The frame to the server: data, or with pending (the processor's
    // picture still in its block) that picture in its place; without data
    // a frame whose picture cannot be read is not sent.
    void SendToEffectServer(const std::uint8_t* data, const InputFrameDesc& desc,
                            const std::shared_ptr<BeautyShmChannel>& pending);
    // The server's picture over the frame; without one the processor's
    // (pending) when there is one.
    void ReplaceFrame(std::uint8_t* data, const InputFrameDesc& desc, const ServerPicture& picture,
                      const std::shared_ptr<BeautyShmChannel>& pending);
    // The object's end: both programs and the process thread are ended on
    // a thread of their own, which keeps self until then; the caller (the
    // input object's release, at class exit) waits for none of it.
    static void Retire(std::shared_ptr<InputEffectPrograms> self);

    qint64 EffectServerPid() const { return m_effectPid.load(); }
    qint64 BeautyProcessorPid() const { return m_beautyPid.load(); }
    bool EffectChannelReady() const { return m_videoEffectChannelReady.load(); }
    bool BeautyProcessorRunning() const { return m_beautyProcessRunning.load(); }
    std::uint64_t BeautyFrameId() const { return m_beautyFrameId.load(); }

private:
    bool ReceiveProcessedFrame(std::uint8_t* serverToClient);
    // The same with the block's lock held; lets it go.
    bool TakeLockedPicture(std::uint8_t* serverToClient);
    std::shared_ptr<ProcessedFrame> SpareFrame();
    void OnEffectServerUp(ProgramRun* run, qint64 pid, const QString& program,
                          const std::weak_ptr<ClientCommunicator>& bound);
    void OnEffectServerDown();
    void OnBeautyProcessFinished(const ProgramRun::Result& result);
    // Runs fn on the thread that owns the two program objects (it has the
    // event loop their signals need).
    bool RunOnProcessThread(const QString& name, std::function<void()> fn, int timeoutMs);
    void InsertBeautyEvent(int event, int action);

    std::atomic<quint64> m_courseId{0};
    std::atomic<int> m_subCourseType{0};

    std::mutex m_processThreadLock;
    std::unique_ptr<ThreadTask> m_processThread;
    // Retired: no new process thread; the retiring one runs its own tasks
    // until it stops.
    bool m_retired = false;
    ThreadTask* m_retiredThread = nullptr;

    // Video effect server link.
    ProgramRun* m_videoEffectProcess = nullptr; // process thread only
    std::shared_ptr<EffectProgramEnd> m_videoEffectEnd;
    std::atomic<bool> m_open_video_effect{false};
    std::atomic<bool> m_videoEffectRunning{false};
    std::atomic<bool> m_videoEffectChannelReady{false};
    std::atomic<qint64> m_effectPid{0};
    std::mutex m_communicatorMutex; // taken before m_processedFramesMutex
    std::shared_ptr<ClientCommunicator> m_clientCommunicator;
    std::mutex m_processedFramesMutex;
    std::deque<std::shared_ptr<ProcessedFrame>> m_processedFrames;
    std::shared_ptr<ProcessedFrame> m_currentProcessedFrame;
    // The current picture went out with a frame: the server's block has it.
    bool m_currentSpent = false;
    // Buffers the listener fills again once nobody holds them: a new
    // picture a frame would cost an allocation and its page faults.
    std::vector<std::shared_ptr<ProcessedFrame>> m_spareFrames;
    std::uint64_t m_sentFrameId = 0; // the camera worker only

    // Beauty processor link.
    ProgramRun* m_beautyProcess = nullptr; // process thread only
    std::shared_ptr<EffectProgramEnd> m_beautyEnd;
    std::atomic<bool> m_beautyProcessRunning{false};
    std::atomic<qint64> m_beautyPid{0};
    std::mutex m_beautyLock;
    std::shared_ptr<BeautyShmChannel> m_beautySharedMemory;
    std::atomic<std::uint64_t> m_beautyFrameId{0};
};
