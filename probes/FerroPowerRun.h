#pragma once

// ferro-power's measuring half: three test pages one after the other (a
// WebGL page, a 2D canvas page, the hosted game-engine page), read only
// through their console messages; a watchdog ends a phase that takes too
// long; the report is printed when the browser has closed. Nothing here
// knows the browser: it acts through RenderHost.
//
// Threads: one thread (the browser's UI thread) calls everything.

#include <cstdint>
#include <string>

namespace ferropower {

// What the measurement asks of the browser's host.
class RenderHost
{
public:
    virtual ~RenderHost() = default;
    virtual void LoadUrl(const std::string& url) = 0;
    // Runs a script in the main frame (the frame's own address as its source, line 0).
    virtual void RunScript(const std::string& script) = 0;
    // Asks the browser to close without forcing; OnBrowserClosed follows.
    virtual void CloseBrowser() = 0;
    // A one-shot watchdog; arming again replaces the armed one.
    virtual void ArmTimer(int ms) = 0;
    virtual void DisarmTimer() = 0;
    // Text and a line end on standard output, flushed.
    virtual void PrintLine(const std::string& line) = 0;
    virtual void QuitLoop() = 0;
};

struct RenderPages
{
    std::string webgl;
    std::string canvas;
    std::string engine;
};

constexpr int kWatchdogMs = 12000;
constexpr int kEngineWatchdogMs = 20000;
constexpr int kEngineSamples = 10;

enum Phase : int
{
    PHASE_WEBGL = 0,
    PHASE_CANVAS = 1,
    PHASE_ENGINE = 2,
};

class RenderRunState
{
public:
    RenderRunState(RenderHost* host, bool jsonOutput, RenderPages pages);

    // The browser exists (before its first page has loaded).
    void OnBrowserCreated();
    void OnConsoleMessage(const std::string& text);
    void OnLoadEnd(bool mainFrame);
    void OnWatchdogTimer();
    // The last event: prints the report and ends the loop, once.
    void OnBrowserClosed();

    int phase() const { return m_phase; }
    bool hasBrowser() const { return m_browser; }
    const std::string& gpuModel() const { return m_gpuModel; }
    const std::string& gpuDescription() const { return m_gpuDescription; }
    int totalFrames() const { return m_totalFrames; }
    double averageFps() const { return m_averageFps; }
    int canvasTotalFrames() const { return m_canvasTotalFrames; }
    int cocosFpsCount() const { return m_cocosFpsCount; }
    int cocosScore() const { return m_cocosScore; }
    // total_frames_ + canvas_total_frames_ (0 or less: no score).
    int64_t html5Score() const { return int64_t(m_totalFrames) + m_canvasTotalFrames; }

    // The report's lines, as printed at the close.
    std::string Report() const;

private:
    void Arm(int ms);
    void Disarm();
    void LoadPhasePage(const std::string& url, int watchdogMs);
    void TakeEngineSample(const std::string& text);

    RenderHost* m_host;
    const bool m_json;
    const RenderPages m_pages;
    int m_phase = PHASE_WEBGL;
    bool m_browser = false;
    bool m_timerArmed = false;
    bool m_closeAsked = false;
    bool m_closed = false;
    std::string m_gpuModel = "Unknown";
    std::string m_gpuDescription = "Unknown";
    int m_totalFrames = 0;
    double m_averageFps = 0;
    int m_canvasTotalFrames = 0;
    double m_cocosFpsSum = 0;
    int m_cocosFpsCount = 0;
    int m_cocosScore = 0;
};

// The graphics model in a renderer text: from the first "NVIDIA GeForce",
// else "AMD Radeon", else "Intel", up to the next " Direct3D" or else ","
// (blanks trimmed); "Unknown" without either.
std::string CutGpuModel(const std::string& description);
// A JSON string literal: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text);
// The number at the start of text (blanks skipped, the rest ignored); false
// when there is none or it does not fit.
bool LeadingInt(const std::string& text, int* out);
bool LeadingDouble(const std::string& text, double* out);

} // namespace ferropower
