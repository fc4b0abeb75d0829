/*
 * Turns browser events and console text into phase changes, scores and one printed report. A frame
 * total accepted in the WebGL or canvas phase moves m_phase on and loads the next page; the engine
 * phase gathers samples in TakeEngineSample. The tenth sample or a watchdog asks the host to close
 * the browser, and OnBrowserClosed then prints the report and quits the loop. m_closeAsked and
 * m_closed guard that ending, so they are set before the host is called.
 */
#include "FerroPowerRun.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace ferropower {

namespace {

const char kRendererLabel[] = "GPU Renderer: ";
const char kTotalLabel[] = "Total Frames: ";
const char kAverageLabel[] = "Average FPS: ";
const char kCanvasTotalLabel[] = "Canvas Total Frames: ";
const char kFpsKey[] = "\"FPS\":";
const char kStartCountdown[] =
    "if (typeof window.startCountdown === 'function') { window.startCountdown(); }";

bool Has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The label must be present, so callers test with Has first: a failed find gives npos, and adding
// the length would wrap to a wrong offset.
std::string After(const std::string& text, const char* label)
{
    return text.substr(text.find(label) + std::char_traits<char>::length(label));
}

std::size_t SkipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at;
}

std::string Trim(const std::string& text)
{
    const std::size_t begin = SkipBlanks(text, 0);
    std::size_t end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The stream's default form: six significant digits, fixed or exponent.
std::string DefaultForm(double value)
{
    // The classic locale keeps the decimal point a '.' whatever the global locale is; 59.94012
    // comes out as 59.9401.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace

// Parsing into a long long lets a number too big for int reach the range check, while one too big
// for long long fails through ec. "1234 frames" gives 1234 and "12.7" gives 12; on false, out is
// left untouched.
bool LeadingInt(const std::string& text, int* out)
{
    const std::size_t at = SkipBlanks(text, 0);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + at || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool LeadingDouble(const std::string& text, double* out)
{
    const std::size_t at = SkipBlanks(text, 0);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which would spoil later arithmetic.
    if (ec != std::errc() || end == text.data() + at || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

std::string CutGpuModel(const std::string& description)
{
    std::size_t at = std::string::npos;
    // The order of this list decides, not the position in the text: a later token is tried only
    // when the earlier ones are absent.
    for (const char* token : {"NVIDIA GeForce", "AMD Radeon", "Intel"}) {
        at = description.find(token);
        if (at != std::string::npos) {
            break;
        }
    }
    if (at == std::string::npos) {
        return "Unknown";
    }
    std::size_t end = description.find(" Direct3D", at);
    if (end == std::string::npos) {
        end = description.find(',', at);
    }
    // A model with no end mark counts as unknown even though its token was found: "AMD Radeon X,
    // OpenGL" gives "AMD Radeon X", but "AMD Radeon X" alone gives "Unknown".
    if (end == std::string::npos) {
        return "Unknown";
    }
    return Trim(description.substr(at, end - at));
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The host is not owned and is only stored here; SimpleApp passes itself while its timer member is
// still unbuilt, so no host call may be made from this constructor.
RenderRunState::RenderRunState(RenderHost* host, bool jsonOutput, RenderPages pages)
    : m_host(host), m_json(jsonOutput), m_pages(std::move(pages))
{
}

void RenderRunState::Arm(int ms)
{
    Disarm();
    m_host->ArmTimer(ms);
    m_timerArmed = true;
}

void RenderRunState::Disarm()
{
    if (m_timerArmed) {
        m_host->DisarmTimer();
        m_timerArmed = false;
    }
}

void RenderRunState::OnBrowserCreated()
{
    m_browser = true;
    // A first page that never finishes loading would otherwise leave the
    // run without a bound.
    Arm(kWatchdogMs);
}

void RenderRunState::OnLoadEnd(bool mainFrame)
{
    // The finished load restarts the watchdog, so a page gets its full time from this point and
    // not from the request.
    if (mainFrame && !m_closed) {
        Arm(m_phase == PHASE_ENGINE ? kEngineWatchdogMs : kWatchdogMs);
    }
}

void RenderRunState::LoadPhasePage(const std::string& url, int watchdogMs)
{
    if (!m_browser) {
        return;
    }
    m_host->LoadUrl(url);
    Arm(watchdogMs);
}

void RenderRunState::OnConsoleMessage(const std::string& text)
{
    if (m_closed) {
        return;
    }
    if (m_phase == PHASE_WEBGL && Has(text, kRendererLabel)) {
        m_gpuDescription = After(text, kRendererLabel);
        m_gpuModel = CutGpuModel(m_gpuDescription);
        return;
    }
    // Progress such as "[3s] FPS: 60" is dropped before any label is looked for.
    if (Has(text, "[") && (Has(text, "s] FPS:") || Has(text, "s] Canvas FPS:"))) {
        return; // progress
    }
    // The phase has to be checked as well as the label, because "Canvas Total Frames: " itself
    // contains "Total Frames: ".
    if (m_phase == PHASE_WEBGL) {
        int frames = 0;
        double fps = 0;
        if (Has(text, kTotalLabel)) {
            // A count that is no number is ignored; the watchdog still bounds the phase.
            if (LeadingInt(After(text, kTotalLabel), &frames)) {
                m_totalFrames = frames;
                if (!m_json) {
                    m_host->PrintLine("PHASE_WEBGL total_frames_: " + std::to_string(frames));
                }
                Disarm();
                m_phase = PHASE_CANVAS;
                LoadPhasePage(m_pages.canvas, kWatchdogMs);
            }
        } else if (Has(text, kAverageLabel) && LeadingDouble(After(text, kAverageLabel), &fps)) {
            m_averageFps = fps;
            if (!m_json) {
                m_host->PrintLine("PHASE_WEBGL average_fps_: " + DefaultForm(fps));
            }
        }
    }
    if (m_phase == PHASE_CANVAS && Has(text, kCanvasTotalLabel)) {
        int frames = 0;
        if (LeadingInt(After(text, kCanvasTotalLabel), &frames)) {
            m_canvasTotalFrames = frames;
            Disarm();
            // The phase changes before the load, since OnLoadEnd chooses the 20000 ms or the 12000
            // ms watchdog by it.
            m_phase = PHASE_ENGINE;
            LoadPhasePage(m_pages.engine, kEngineWatchdogMs);
        }
    }
    if (m_phase == PHASE_ENGINE && Has(text, kFpsKey) && Has(text, "{")) {
        TakeEngineSample(text);
    }
}

// Takes the number after the "FPS" key up to the next ',' or '}', so {"FPS": 60.25} adds 60.25.
// Unlike LeadingDouble, it wants the whole field to be a number: "60fps" is ignored and does not
// count as a sample.
void RenderRunState::TakeEngineSample(const std::string& text)
{
    if (m_closeAsked) {
        // The score is made of the first ten samples; later ones would
        // only inflate the sum.
        return;
    }
    const std::size_t at = SkipBlanks(text, text.find(kFpsKey) + std::char_traits<char>::length(kFpsKey));
    if (at >= text.size()) {
        return;
    }
    const std::size_t end = text.find_first_of(",}", at);
    if (end == std::string::npos) {
        return;
    }
    const std::string number = Trim(text.substr(at, end - at));
    double value = 0;
    const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc() || stop != number.data() + number.size() ||
        !std::isfinite(value)) {
        return;
    }
    m_cocosFpsSum += value;
    ++m_cocosFpsCount;
    // The count passes 1 a single time, so the countdown script is sent once per run.
    if (m_cocosFpsCount == 1) {
        m_host->RunScript(kStartCountdown);
    }
    if (m_cocosFpsCount >= kEngineSamples) {
        // The sum of ten samples is the score: ten of 60.25 make 602.5, cut to 602. The cap comes
        // before the cast because converting a double beyond int's range is undefined.
        m_cocosScore = static_cast<int>(std::trunc(std::min(m_cocosFpsSum, double(INT_MAX))));
        Disarm();
        m_closeAsked = true;
        m_host->CloseBrowser();
    }
}

void RenderRunState::OnWatchdogTimer()
{
    m_timerArmed = false;
    if (m_closed) {
        return;
    }
    if (!m_browser) {
        // The browser never came: nothing will close, so end here.
        OnBrowserClosed();
        return;
    }
    // Called on the host directly: m_timerArmed is already false, so Disarm would do nothing.
    m_host->DisarmTimer();
    // With fewer than ten samples the average is scaled to ten: three that sum to 181.5 give 60.5
    // * 10 = 605. A score already set by the tenth sample is kept.
    if (m_phase == PHASE_ENGINE && m_cocosFpsCount > 0 && !m_closeAsked) {
        m_cocosScore =
            static_cast<int>(std::trunc(std::min(m_cocosFpsSum / m_cocosFpsCount * 10.0, double(INT_MAX))));
    }
    m_closeAsked = true;
    m_host->CloseBrowser();
}

std::string RenderRunState::Report() const
{
    // Added in 64 bits, so two large int counts cannot overflow. If the canvas phase timed out its
    // count is 0, and 1200 WebGL frames alone score 1200.
    const int64_t html5 = html5Score();
    std::string out;
    if (m_json) {
        out += "{\n";
        out += "  \"gpu_model\": " + JsonString(m_gpuModel) + ",\n";
        out += "  \"gpu_description\": " + JsonString(m_gpuDescription) + ",\n";
        out += "  \"html5_score\": " + (html5 > 0 ? std::to_string(html5) : std::string("null")) + ",\n";
        out +=
            "  \"cocos_score\": " + (m_cocosScore > 0 ? std::to_string(m_cocosScore) : std::string("null")) +
            "\n";
        out += "}\n";
        return out;
    }
    out += "GPU Model: " + m_gpuModel + "\n";
    out += "GPU Description: " + m_gpuDescription + "\n";
    if (html5 > 0) {
        out += "HTML5 Score: " + std::to_string(html5) + "\n";
        out += "total_frames_: " + std::to_string(m_totalFrames) + "\n";
        out += "canvas_total_frames_: " + std::to_string(m_canvasTotalFrames) + "\n";
        out += "CoCos Score: " + std::to_string(m_cocosScore) + "\n";
        out += "CoCos Count: " + std::to_string(m_cocosFpsCount) + "\n";
    } else {
        out += "HTML5 Score: N/A\n";
    }
    return out;
}

void RenderRunState::OnBrowserClosed()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    Disarm();
    // One write: a reader that takes whatever has arrived gets it whole.
    std::string report = Report();
    // PrintLine adds its own line end, so the report's last one is dropped; Report ends with a
    // line break in both forms, so the string is never empty here.
    report.pop_back();
    m_host->PrintLine(report);
    m_host->QuitLoop();
}

} // namespace ferropower
