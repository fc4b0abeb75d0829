// The speech engine: recording through FFmpeg (MP3 or AAC), scoring by the
// share of frames above a speech level, playback of recordings into the
// speaker mix, and the notify centre that hands its events to the
// observers.

#include "Asr.h"

#include "AudioFileWriter.h"
#include "EngineLog.h"
#include "FileSound.h"
#include "Settings.h"
#include "ascii/AsciiCase.h"
#include "korbo/AsrEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace QZ::Media {

AsrEngineEvent::~AsrEngineEvent() = default;
AsrEngineTask::~AsrEngineTask() = default;
AsrObserver::~AsrObserver() = default;

AsrEngineEventListener::AsrEngineEventListener() = default;
AsrEngineEventListener::AsrEngineEventListener(const AsrEngineEventListener&) = default;
AsrEngineEventListener& AsrEngineEventListener::operator=(const AsrEngineEventListener&) = default;
// The base listener ignores what it is given and frees nothing. The engine's event thread deletes
// each event itself after the calls.
void AsrEngineEventListener::OnEvent(AsrEngineEvent*) {}
void AsrEngineEventListener::OnTask(AsrEngineTask*) {}
AsrEngineEventListener::~AsrEngineEventListener() = default;

AsrNotifyCenter::AsrNotifyCenter() = default;
// Copies and moves carry nothing over, and the assignments leave the target as it was. The
// observer list lives in the derived NotifyCenter.
AsrNotifyCenter::AsrNotifyCenter(const AsrNotifyCenter&) {}
AsrNotifyCenter::AsrNotifyCenter(AsrNotifyCenter&&) noexcept {}
AsrNotifyCenter& AsrNotifyCenter::operator=(const AsrNotifyCenter&)
{
    return *this;
}
AsrNotifyCenter& AsrNotifyCenter::operator=(AsrNotifyCenter&&) noexcept
{
    return *this;
}

AsrEngine::~AsrEngine() = default;

} // namespace QZ::Media

namespace korbo {
namespace {

// A JSON string literal of UTF-8 text.
std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Compared as unsigned, because a byte of a multi-byte UTF-8 character can be negative as
        // a char and would look like a control character. Such bytes pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

using namespace QZ::Media;

constexpr int kRate = 16000;
// Samples in one step of the recorder and of the scoring: 160 at 16000 Hz are 10 ms.
constexpr size_t kFrame = 160;
constexpr int kPlayTimeoutMs = 5000;
// About 655 in raw 16-bit units. A sine at amplitude 0.3 has an RMS near 0.21 and so counts as
// speech.
constexpr double kSpeechLevel = 0.02; // RMS of full scale

// Hands each event to the attached observers, which it does not own. m_lock guards the list for
// moments only, while m_notifying is held through a whole round. Where both are needed,
// m_notifying comes first. Observers are called without m_lock, so they may attach or detach from
// inside Notify, and m_notifying is recursive for that reason.
class NotifyCenter : public AsrNotifyCenter
{
public:
    void Attach(AsrObserver* observer) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Null and an observer already in the list are ignored, so no one gets the same event
        // twice.
        if (observer != nullptr &&
            std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
            m_observers.push_back(observer);
        }
    }
    void Detach(AsrObserver* observer) override
    {
        // Waits for a notification in progress, so a detached observer is
        // never called afterwards.
        std::lock_guard<std::recursive_mutex> busy(m_notifying);
        std::lock_guard<std::mutex> guard(m_lock);
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }
    void Notify(AsrEngineEvent* event) override
    {
        std::lock_guard<std::recursive_mutex> busy(m_notifying);
        std::vector<AsrObserver*> observers;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // A copy is walked because observers may change the list during the round. One
            // attached meanwhile first hears the next event.
            observers = m_observers;
        }
        for (AsrObserver* observer : observers) {
            // Checked again just before each call, so an observer that an earlier one detached in
            // this same round is skipped, not called through a stale pointer.
            bool attached = false;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                attached = std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
            }
            if (attached) {
                observer->Notify(event);
            }
        }
    }
    int ObserverCount() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(m_observers.size());
    }
    void Clear() override
    {
        // Takes only m_lock. Observers that a running round has not reached yet are skipped by its
        // check.
        std::lock_guard<std::mutex> guard(m_lock);
        m_observers.clear();
    }

private:
    std::mutex m_lock;
    std::recursive_mutex m_notifying;
    std::vector<AsrObserver*> m_observers;
};

// One engine for the process, with up to four threads: events, recorder, player and merge. m_state
// is 0 before Initialize, 1 ready, 2 recording, 3 recording ended, and 9 after a failed recording.
// m_lock guards the shared fields, and methods ending in Locked expect it to be held. The threads
// share the single condition m_wake, so wake-ups use notify_all and each waiter tests its own
// condition. Results travel as queued events, which the event thread hands out and deletes.
class AsrEngineImpl : public AsrEngine
{
public:
    static AsrEngineImpl& The()
    {
        // Built on first use, once even if several threads arrive together, and destroyed at
        // process exit, where the destructor stops the threads.
        static AsrEngineImpl engine;
        return engine;
    }

    int Initialize(const AsrEngineConfig& config, AsrEngineEventListener* listener) override
    {
        Settings settings;
        std::string error;
        // The file is read before the lock is taken, so other threads do not wait on the disk.
        LoadSettings(SettingsPath(), &settings, &error);
        std::unique_lock<std::mutex> guard(m_lock);
        // Each Initialize replaces the fault list, dropping entries left from the last one.
        m_faults.clear();
        for (const FaultRule& rule : settings.faults) {
            if (rule.fault == "asrFail") {
                m_faults.push_back(rule.onCall);
            }
        }
        // Refused before the listener and the configuration are taken over, so those keep their
        // earlier values.
        if (TakeFaultLocked("AsrInitialize")) {
            KORBO_ERROR("AsrEngine::Initialize", "refused by the fault script");
            return -1;
        }
        m_listener = listener;
        m_ownMicrophone = settings.asrMicrophone;
        m_toneHz = settings.toneHz;
        m_toneAmplitude = settings.toneAmplitude;
        m_userId = config.userId;
        m_classId = config.classId;
        m_gradingType = config.gradingType;
        // Comes before the state change, because QueueLocked discards events while no event thread
        // exists.
        StartEventThreadLocked();
        // A repeated call refreshes the listener and configuration but leaves the state alone, so
        // it does not disturb a recording. It does not lift state 9 either: Terminate has to bring
        // that back to 0 first.
        if (m_state == 0) {
            SetStateLocked(1);
        }
        KORBO_INFO("AsrEngine::Initialize", "user " + config.userId + ", class " + config.classId);
        return 0;
    }

    // Returns 0, or -1 when not ready, -2 when scripted to fail and -3 when the file cannot be
    // opened. In those cases the state stays as it was.
    int Start(const AsrRecordConfig& config) override
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_state != 1) {
            KORBO_ERROR("AsrEngine::Start", "not ready (state " + std::to_string(m_state) + ")");
            return -1;
        }
        if (TakeFaultLocked("AsrStart")) {
            KORBO_ERROR("AsrEngine::Start", "refused by the fault script");
            return -2;
        }
        auto writer = std::make_unique<AudioFileWriter>();
        std::string error;
        // Opened through a local pointer, so a failure leaves the members untouched.
        if (!writer->Open(config.path, &error)) {
            KORBO_ERROR("AsrEngine::Start", error);
            return -3;
        }
        // A recording that timed out has ended by itself, but its thread object is still joinable,
        // and assigning over a joinable std::thread terminates the process.
        JoinRecorderLocked(guard);
        m_writer = std::move(writer);
        m_recorded.clear();
        m_tap.clear();
        m_stopRecording = false;
        m_cancelRecording = false;
        m_tapped = false;
        m_refText = config.text;
        // The fault is claimed now but takes effect some frames into the recording.
        const bool failLater = TakeFaultLocked("AsrRecording");
        // Set before the thread starts, so the state 2 event precedes whatever the recorder
        // queues. The recorder needs m_lock and waits until this method returns.
        SetStateLocked(2);
        KORBO_INFO("AsrEngine::Start", config.path);
        const int32_t timeoutSec = config.timeoutSec;
        m_recorder = std::thread([this, timeoutSec, failLater] { Record(timeoutSec, failLater); });
        return 0;
    }

    int Stop() override { return EndRecording(false); }
    int Cancel() override { return EndRecording(true); }

    int StartPlayFile(const char* path) override
    {
        if (path == nullptr) {
            return -1;
        }
        // Reported to the caller at once. A file whose length is unknown is refused as well, since
        // that also gives -1.
        if (MediaLengthMs(path) < 0) {
            KORBO_ERROR("AsrEngine::StartPlayFile", std::string("cannot read ") + path);
            return -1;
        }
        // Called before the lock is taken, because it takes the lock itself and joins a player
        // that needs it to finish.
        StopPlayFile();
        std::lock_guard<std::mutex> guard(m_lock);
        // Cleared after the old player is gone and before the new one starts, which would
        // otherwise stop at once.
        m_stopPlaying = false;
        // A copy, because the thread may outlast the caller's text.
        const std::string file = path;
        // Heard in the speaker mix of the media engine that runs beside it.
        AddSharedVoice(m_voice);
        m_player = std::thread([this, file] {
            std::string error;
            const int code = PlaySoundFile(
                file, kPlayTimeoutMs, *m_voice,
                [this](std::chrono::steady_clock::time_point at) {
                    std::unique_lock<std::mutex> lock(m_lock);
                    // A sleep that can be cut short: true as soon as a stop is asked for, false
                    // when the time has come.
                    return m_wake.wait_until(lock, at, [this] { return m_stopPlaying; });
                },
                [this] {
                    std::lock_guard<std::mutex> lock(m_lock);
                    return m_stopPlaying;
                },
                &error);
            if (code < 0) {
                KORBO_ERROR("AsrEngine::StartPlayFile", error);
            }
            // The voice leaves the mix and is emptied before the end is announced, so the next
            // file does not start with leftover sound.
            RemoveSharedVoice(m_voice);
            m_voice->Clear();
            std::lock_guard<std::mutex> lock(m_lock);
            // Queued after a normal end, a stop and a failure alike; the code tells them apart as
            // far as PlaySoundFile does.
            auto* event = new AsrEngineFilePlayEndedEvent;
            event->path = file;
            event->code = code;
            QueueLocked(event);
        });
        return 0;
    }

    int StopPlayFile() override
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_stopPlaying = true;
        m_wake.notify_all();
        if (m_player.joinable()) {
            // Moved out under the lock so that only one caller joins it. The lock is released for
            // the join because the player takes it to queue its last event.
            std::thread player = std::move(m_player);
            guard.unlock();
            player.join();
        }
        return 0;
    }

    // The player and the recorder end first, while the event thread still runs to take their last
    // events. That thread is joined here too, so the call must come from another thread. A running
    // merge is left to StopMergeAVToMp4.
    void Terminate() override
    {
        StopPlayFile();
        EndRecording(true);
        std::unique_lock<std::mutex> guard(m_lock);
        // Collects a recorder that ended by timeout or failure, which EndRecording passes over
        // because the state is no longer 2.
        JoinRecorderLocked(guard);
        if (m_state != 0) {
            SetStateLocked(0);
        }
        // The event thread reads this pointer anew for each event, so what it takes from the queue
        // after this reaches the observers only.
        m_listener = nullptr;
        m_quitEvents = true;
        m_wake.notify_all();
        if (m_events.joinable()) {
            std::thread events = std::move(m_events);
            guard.unlock();
            events.join();
            guard.lock();
        }
        // Reset so that a later Initialize can start an event thread that does not quit as soon as
        // its queue is empty.
        m_quitEvents = false;
    }

    int State() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_state;
    }

    int SetSystemDefaultDev() override
    {
        KORBO_INFO("AsrEngine::SetSystemDefaultDev", "the default devices");
        return 0;
    }

    // Independent of m_state and of recording. A merge still running is stopped and joined first.
    // The outcome arrives as an event, and 0 here only means that the work has begun.
    int StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                          const std::vector<int32_t>& slices, const std::vector<std::string>& videos) override
    {
        StopMergeAVToMp4();
        std::lock_guard<std::mutex> guard(m_lock);
        m_merge = std::make_unique<MergeJob>();
        m_merge->output = output;
        m_merge->audio = audio;
        m_merge->slices = slices;
        m_merge->videos = videos;
        // The thread works through a plain pointer. The job stays alive long enough because
        // StopMergeAVToMp4 joins the worker before releasing it.
        MergeJob* job = m_merge.get();
        job->worker = std::thread([this, job] {
            const int code = RunMerge(*job);
            std::lock_guard<std::mutex> lock(m_lock);
            auto* event = new AsrEngineMergeAvToMp4Event;
            event->code = code;
            event->outputPath = job->output;
            QueueLocked(event);
        });
        return 0;
    }

    int StopMergeAVToMp4() override
    {
        std::unique_ptr<MergeJob> job;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Taken out under the lock but joined outside it, since the worker needs the lock to
            // queue its event.
            job = std::move(m_merge);
        }
        if (job) {
            job->stop = true;
            if (job->worker.joinable()) {
                job->worker.join();
            }
        }
        return 0;
    }

    // Buffers the media engine's microphone for the recorder. Outside state 2 the samples are
    // dropped. The first call switches off the built-in tone for the rest of the recording.
    void Tap(const int16_t* samples, size_t count)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == 2) {
            m_tapped = true;
            m_tap.insert(m_tap.end(), samples, samples + count);
            // With 16100 samples waiting, the 100 oldest go, which bounds both the delay and the
            // memory.
            if (m_tap.size() > kRate) { // at most a second behind
                m_tap.erase(m_tap.begin(), m_tap.end() - kRate);
            }
        }
    }

private:
    ~AsrEngineImpl() override
    {
        StopMergeAVToMp4();
        Terminate();
    }

    // Each entry works once: a name listed twice makes two calls fail.
    bool TakeFaultLocked(const char* call)
    {
        const auto found = std::find(m_faults.begin(), m_faults.end(), call);
        if (found == m_faults.end()) {
            return false;
        }
        m_faults.erase(found);
        return true;
    }

    // The change and its event happen under one lock, so events are queued in the order of the
    // changes.
    void SetStateLocked(int32_t state)
    {
        auto* event = new AsrEngineStateEvent;
        event->userId = m_userId;
        event->classId = m_classId;
        event->state_old = m_state;
        event->state_new = state;
        m_state = state;
        QueueLocked(event);
    }

    // Takes ownership of the event. Without an event thread nobody would free it, so it is deleted
    // here.
    void QueueLocked(AsrEngineEvent* event)
    {
        if (!m_events.joinable()) {
            delete event;
            return;
        }
        m_queue.push_back(event);
        m_wake.notify_all();
    }

    void StartEventThreadLocked()
    {
        if (m_events.joinable()) {
            return;
        }
        m_events = std::thread([this] {
            std::unique_lock<std::mutex> guard(m_lock);
            for (;;) {
                // The queue is tested apart from the quit flag: on quitting, the loop goes on
                // until the queue is empty.
                m_wake.wait(guard, [this] { return m_quitEvents || !m_queue.empty(); });
                if (m_queue.empty()) {
                    return; // quit once everything queued was handed out
                }
                AsrEngineEvent* event = m_queue.front();
                m_queue.pop_front();
                // Copied under the lock and called without it, so a receiver can call Start, Stop
                // or State from its handler.
                AsrEngineEventListener* listener = m_listener;
                guard.unlock();
                // Observers hear the event before the listener does. It is deleted right after, so
                // neither may keep the pointer.
                AsrNotifyCenter::Instance()->Notify(event);
                if (listener != nullptr) {
                    listener->OnEvent(event);
                }
                delete event;
                guard.lock();
            }
        });
    }

    // Shared by Stop and Cancel. On 0 after a recording the file has been closed and the closing
    // events are queued, though not necessarily delivered yet.
    int EndRecording(bool cancel)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_state != 2) {
            // With nothing to end, Cancel succeeds in states 0, 1 and 9, while Stop gives -1.
            return m_state == 9 || m_state == 1 || m_state == 0 ? (cancel ? 0 : -1) : -1;
        }
        m_stopRecording = true;
        m_cancelRecording = cancel;
        m_wake.notify_all();
        JoinRecorderLocked(guard);
        return 0;
    }

    void JoinRecorderLocked(std::unique_lock<std::mutex>& guard)
    {
        // The recorder's own thread is exempt, as a thread cannot join itself. The lock is dropped
        // during the join because the recorder needs it to finish, so callers must expect shared
        // fields to have changed on return.
        if (m_recorder.joinable() && m_recorder.get_id() != std::this_thread::get_id()) {
            std::thread recorder = std::move(m_recorder);
            guard.unlock();
            recorder.join();
            guard.lock();
        }
    }

    // The recorder's thread: 10 ms of the microphone (silence when it gives
    // nothing) at a time, until stopped, cancelled or timed out.
    void Record(int32_t timeoutSec, bool failLater)
    {
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        std::vector<int16_t> frame(kFrame);
        double phase = 0.0;
        std::unique_lock<std::mutex> guard(m_lock);
        for (int tick = 0;; ++tick) {
            // Counted on from the last deadline and not from now, so a late wake-up is made good
            // by the next frames and the recording keeps its pace.
            next += std::chrono::milliseconds(10);
            // The lock is free only during this wait, which is when Tap and Stop get their turn.
            // True means stopped; false means the next 10 ms are due.
            if (m_wake.wait_until(guard, next, [this] { return m_stopRecording; })) {
                break;
            }
            // Ticks 0 to 4 have each written a frame, so the scripted failure comes about 60 ms
            // in. It ends in state 9 without a result event.
            if (failLater && tick == 5) {
                m_writer.reset();
                SetStateLocked(9);
                return;
            }
            std::fill(frame.begin(), frame.end(), 0);
            if (m_ownMicrophone && !m_tapped) {
                for (int16_t& sample : frame) {
                    sample = static_cast<int16_t>(std::lround(std::sin(phase) * m_toneAmplitude * 32767.0));
                    // The phase runs on from frame to frame: 440 Hz makes 4.4 cycles in 160
                    // samples, so starting each frame at zero would click.
                    phase += 2.0 * M_PI * m_toneHz / kRate;
                }
                // Brought back below one turn, so precision does not fade over a long recording.
                phase = std::fmod(phase, 2.0 * M_PI);
            }
            // A short buffer is padded by the silence filled in above: 100 waiting samples give
            // those 100 and 60 zeros.
            const size_t take = std::min(m_tap.size(), kFrame);
            std::copy(m_tap.begin(), m_tap.begin() + static_cast<std::ptrdiff_t>(take), frame.begin());
            m_tap.erase(m_tap.begin(), m_tap.begin() + static_cast<std::ptrdiff_t>(take));
            m_writer->Write(frame.data(), frame.size());
            m_recorded.insert(m_recorded.end(), frame.begin(), frame.end());
            // A timeout of 0 or less means no limit. Running out of time is scored just as Stop
            // is.
            if (timeoutSec > 0 &&
                std::chrono::steady_clock::now() - start >= std::chrono::seconds(timeoutSec)) {
                break;
            }
        }
        // Closed before any state event is queued, so a receiver of those events finds the writer
        // finished.
        m_writer->Close();
        m_writer.reset();
        // A cancelled recording goes straight back to ready, with neither state 3 nor a result.
        if (m_cancelRecording) {
            SetStateLocked(1);
            return;
        }
        // The lock is held from here until state 1, so State does not return 3; only the events
        // show it. They come in the order state 3, result, state 1.
        SetStateLocked(3);
        auto* result = new AsrEngineResultEvent;
        result->type = m_gradingType;
        result->overall = SpeechScore(m_recorded.data(), m_recorded.size());
        // One second of recording, 80 of its 100 frames above the level, gives overall 80 and
        // frames 100. The reference text is escaped because it comes from the caller.
        result->result = "{\"overall\":" + std::to_string(result->overall) +
                         ",\"frames\":" + std::to_string(m_recorded.size() / kFrame) +
                         ",\"refText\":" + JsonText(m_refText) + "}";
        QueueLocked(result);
        SetStateLocked(1);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_events;
    std::deque<AsrEngineEvent*> m_queue;
    bool m_quitEvents = false;
    AsrEngineEventListener* m_listener = nullptr;
    std::vector<std::string> m_faults;
    std::string m_userId;
    std::string m_classId;
    int32_t m_gradingType = 2;
    // The sentence the recording is graded against, as the caller gave it.
    std::string m_refText;
    int32_t m_state = 0;
    std::thread m_recorder;
    std::unique_ptr<AudioFileWriter> m_writer;
    std::deque<int16_t> m_tap;
    std::vector<int16_t> m_recorded;
    bool m_stopRecording = false;
    bool m_cancelRecording = false;
    bool m_tapped = false; // the media engine's microphone fed this recording
    bool m_ownMicrophone = false;
    double m_toneHz = 440.0;
    double m_toneAmplitude = 0.3;
    std::thread m_player;
    bool m_stopPlaying = false;
    const std::shared_ptr<Voice> m_voice = std::make_shared<Voice>();
    std::unique_ptr<MergeJob> m_merge;
};

} // namespace

namespace {

bool IsUrl(const std::string& text)
{
    return text.find("://") != std::string::npos;
}

} // namespace

bool PlayableAddress(const std::string& pathOrUrl)
{
    if (pathOrUrl.empty()) {
        return false;
    }
    if (!IsUrl(pathOrUrl)) {
        return true;
    }
    const std::string scheme = ascii::ToLower(pathOrUrl.substr(0, pathOrUrl.find("://")));
    return scheme == "file" || scheme == "http" || scheme == "https";
}

// Returns the length in milliseconds, or -1 when the address is refused, cannot be opened in time
// or has no known duration.
int64_t MediaLengthMs(const std::string& path, int timeoutMs)
{
    if (!PlayableAddress(path)) {
        return -1;
    }
    if (!IsUrl(path)) {
        // A named pipe or a device would block the open for good.
        struct stat info
        {
        };
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return -1;
        }
    }
    // FFmpeg polls this during blocking work and gives up once it returns nonzero. It covers
    // opening and probing together, and has to outlive the format context that points to it.
    struct Deadline
    {
        std::chrono::steady_clock::time_point at;
        static int Passed(void* self)
        {
            return std::chrono::steady_clock::now() > static_cast<Deadline*>(self)->at ? 1 : 0;
        }
    } deadline{std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)};
    // Allocated by hand because the interrupt callback must be in place before the open begins.
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return -1;
    }
    format->interrupt_callback.callback = &Deadline::Passed;
    format->interrupt_callback.opaque = &deadline;
    AVDictionary* options = nullptr;
    // Redirects and nested protocols stay within the same few.
    av_dict_set(&options, "protocol_whitelist", IsUrl(path) ? "file,http,https,tcp,tls" : "file", 0);
    // FFmpeg takes microseconds, so 5000 ms become 5000000. The product is formed in 64 bits
    // because a timeout above about 35 minutes would overflow an int.
    av_dict_set(&options, "rw_timeout", std::to_string(static_cast<int64_t>(timeoutMs) * 1000).c_str(), 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened != 0) {
        return -1; // the context is freed on failure
    }
    int64_t length = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration != AV_NOPTS_VALUE) {
        // The duration is in microseconds: 2500000 becomes 2500 ms.
        length = format->duration / 1000;
    }
    avformat_close_input(&format);
    return length;
}

// The way in for microphone samples from outside this class; they count only while a recording
// runs.
void AsrMicTap(const int16_t* samples, size_t count)
{
    AsrEngineImpl::The().Tap(samples, count);
}

// The percentage of whole 10 ms frames whose RMS lies above kSpeechLevel, from 0 to 100. Samples
// after the last whole frame are ignored: 1650 samples make 10 frames. Fewer than 160 score 0,
// which also avoids dividing by zero.
int32_t SpeechScore(const int16_t* samples, size_t count)
{
    const size_t frames = count / kFrame;
    if (frames == 0) {
        return 0;
    }
    size_t voiced = 0;
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (size_t i = 0; i < kFrame; ++i) {
            const double v = samples[f * kFrame + i] / 32768.0;
            sum += v * v;
        }
        voiced += std::sqrt(sum / kFrame) > kSpeechLevel ? 1 : 0;
    }
    // Multiplied before dividing, as integer division would otherwise give 0 for anything short of
    // all frames. One voiced frame in three scores 33.
    return static_cast<int32_t>(voiced * 100 / frames);
}

} // namespace korbo

namespace QZ::Media {

AsrNotifyCenter* AsrNotifyCenter::Instance()
{
    static korbo::NotifyCenter center;
    return &center;
}

AsrEngine* AsrEngine::GetInstance()
{
    return &korbo::AsrEngineImpl::The();
}

} // namespace QZ::Media
