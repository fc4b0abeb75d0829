#pragma once

#include "ipc/IIPCMessageEngine.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// The room's side of the off-screen courseware renderer (the recording
// tool): while the class's record mode asks for it, the process's message
// engine listens, the tool runs with the courseware's address as its order
// (kept by the engine, so a restarted tool gets it again), and the tool's
// first painted frame counts as the courseware loaded, which puts the
// recording into off-screen mode. One per process, as the engine is.
//
// Threads: Begin and End from any thread; the engine's calls run on the
// engine's thread (posted there), the observer calls come there too.
class CoursewareRenderer : public IIPCMessageObserver
{
public:
    static constexpr char kServerName[] = "PI_HIW_03778666";
    static constexpr char kToolName[] = "QZRecordTool";

    static CoursewareRenderer& Instance();

    // The record mode turned on: the tool started (once) and told to show url
    // (nothing new when empty).
    void Begin(std::shared_ptr<IIPCMessageEngine> engine, const QString& url);
    // The record mode turned off or the class closed: no more restarts, the
    // tool told to close, the courseware no longer counted as loaded. Only
    // when the tool runs; always when told to stop.
    void End(std::shared_ptr<IIPCMessageEngine> engine);
    void Stop(std::shared_ptr<IIPCMessageEngine> engine);

    void onEngineError(int code, const std::string& text) override;
    void onReceiveMessage(std::shared_ptr<IIPCMessage> message) override;
    void onConnectStateChange(int state) override;

private:
    CoursewareRenderer() = default;
    // On the engine's thread.
    void begin(const std::shared_ptr<IIPCMessageEngine>& engine, const QString& url);
    void end(const std::shared_ptr<IIPCMessageEngine>& engine, bool always);
    static void OnEngineThread(const std::shared_ptr<IIPCMessageEngine>& engine, std::function<void()> step);

    // The engine this side set up (its observer is this); weak: the
    // process may release it. Engine thread only.
    std::weak_ptr<IIPCMessageEngine> m_engine;
    bool m_running = false;
    std::atomic<bool> m_loaded{false};
};
