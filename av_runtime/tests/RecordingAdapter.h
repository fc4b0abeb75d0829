/*
 * Turns calls on an adapter into text lines that a test can compare with the ones it expects. A
 * slot formats its arguments with Join, which gives them one by one to a Put overload, and passes
 * the text with its own name to Record. Record stores the line and the current thread, then looks
 * up the result that Answer set for that slot. Lines and LineThreads hand back copies, and Clear
 * empties the record between steps. One lock guards this shared state, because slots may run on a
 * worker while the test reads from its own thread.
 */
#pragma once

// An adapter that writes one line per slot the room reaches ("Slot arg
// arg..."), with the thread it ran on, and answers the result configured for
// the slot (S_OK unless told). Readers write fixed values: a window of 0x77,
// a volume of 55, a feature value of 1234, statistics 1 to 6, config "v".

#include "TestAdapter.h"

#include <map>
#include <sstream>

namespace avrt::test {

// Beats the pointer template below in overload resolution, so wide text shows its content. Without
// it a path would be recorded as ptr.
inline void Put(std::ostringstream& out, const char16_t* text)
{
    out << Narrow(text);
}
inline void Put(std::ostringstream& out, const std::string& text)
{
    out << text;
}
inline void Put(std::ostringstream& out, bool value)
{
    out << (value ? 1 : 0);
}
// Writes the four edges at the moment of the call, so the rectangle may change or go away
// afterwards without altering the line.
inline void Put(std::ostringstream& out, const AVRect* rect)
{
    if (rect == nullptr) {
        out << "null";
    } else {
        out << rect->left << "," << rect->top << "," << rect->right << "," << rect->bottom;
    }
}
// Other pointers are reduced to ptr or null, because an address differs from run to run and could
// not stand in an expected line.
template <class T> void Put(std::ostringstream& out, T* pointer)
{
    out << (pointer != nullptr ? "ptr" : "null");
}
// Limited to numbers and enums. The cast lets a scoped enum be streamed and keeps a one-byte
// integer from being printed as a character. A 64-bit unsigned value with its top bit set would
// come out negative.
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
void Put(std::ostringstream& out, T value)
{
    out << static_cast<long long>(value);
}

// Preferred over the template when a slot has no arguments, which leaves the bare name as the
// line, such as StopVideo.
inline std::string Join()
{
    return std::string();
}
// The space goes in front of each argument, not between them, so the result can be glued to the
// slot name: Join(500, 4, 5000) yields " 500 4 5000".
template <class... A> std::string Join(const A&... args)
{
    std::ostringstream out;
    ((out << ' ', Put(out, args)), ...);
    return out.str();
}

// Params and args bring their own parentheses, so the commas inside do not split them into further
// macro arguments, and Join args expands to an ordinary call. #name makes the recorded slot the
// same text as the method name, which is also the text Answer has to be given.
#define AVRT_TEST_RECORD(name, params, args)                                                                 \
    HRESULT name params override                                                                             \
    {                                                                                                        \
        return Record(#name, Join args);                                                                     \
    }

class RecordingAdapter : public TestAdapter
{
public:
    // Printed as mode, preview, video publishing, audio publishing. Mode 1 with just video
    // published gives SwitchRoomMode 1 0 1 0.
    AVRT_TEST_RECORD(SwitchRoomMode, (EAVRoomMode mode, int preview, int publishVideo, int publishAudio),
                     (mode, preview, publishVideo, publishAudio))
    AVRT_TEST_RECORD(SetVideoPreviewWnd, (std::uint64_t user, AVWindow window), (user, window))
    AVRT_TEST_RECORD(SubscribeVideo, (int enable), (enable))
    AVRT_TEST_RECORD(SetVideoFeature, (std::uint64_t user, EAVRoomVideoFeature feature, void* value),
                     (user, feature, reinterpret_cast<std::intptr_t>(value)))
    AVRT_TEST_RECORD(SetAudioFeature, (std::uint64_t user, EAVRoomAudioFeature feature, void* value),
                     (user, feature, reinterpret_cast<std::intptr_t>(value)))
    AVRT_TEST_RECORD(EnableMirrorMode, (bool enable), (enable))
    AVRT_TEST_RECORD(OnCameraHorMirror, (const std::uint64_t& user, const bool& on), (user, on))
    AVRT_TEST_RECORD(OnCameraVerMirror, (const std::uint64_t& user, const bool& on), (user, on))
    AVRT_TEST_RECORD(ChangeCameraDevice, (std::uint64_t index), (index))
    AVRT_TEST_RECORD(ChangeMicDevice, (std::uint64_t index), (index))
    AVRT_TEST_RECORD(ChangeSpeakerDevice, (std::uint64_t index), (index))
    AVRT_TEST_RECORD(OnRefreshLocalCameraList, (), ())
    AVRT_TEST_RECORD(OnRestoreLocalVideo, (std::uint64_t index), (index))
    AVRT_TEST_RECORD(StartVideo, (std::uint64_t index), (index))
    AVRT_TEST_RECORD(StopVideo, (), ())
    AVRT_TEST_RECORD(PublishVideo, (int publish), (publish))
    AVRT_TEST_RECORD(StartAudio, (std::uint64_t mic, std::uint64_t speaker, int publish),
                     (mic, speaker, publish))
    AVRT_TEST_RECORD(StopAudio, (), ())
    AVRT_TEST_RECORD(PublishAudio, (int publish), (publish))
    AVRT_TEST_RECORD(SubscribeAudio, (int enable), (enable))
    AVRT_TEST_RECORD(KaraokeSetup, (int value, const char16_t* source), (value, source))
    AVRT_TEST_RECORD(KaraokeReset, (), ())
    AVRT_TEST_RECORD(SetSystemSpeakerVolume, (ULONG volume), (volume))
    AVRT_TEST_RECORD(SetQZPlayerStatus, (int status), (status))
    AVRT_TEST_RECORD(SetEnableAiDeNoise, (int enable), (enable))
    AVRT_TEST_RECORD(SetEnableAiKrisp, (int enable), (enable))
    AVRT_TEST_RECORD(SubscribeAudioStream, (std::uint64_t user, int subscribe), (user, subscribe))
    AVRT_TEST_RECORD(SetVolume, (EAVDeviceType type, ULONG volume), (type, volume))
    AVRT_TEST_RECORD(SetMute, (EAVDeviceType type, int mute, int close), (type, mute, close))
    AVRT_TEST_RECORD(SetEnhanceLevel, (ULONG level), (level))
    AVRT_TEST_RECORD(StartMicrophoneWizard, (std::uint64_t mic, std::uint64_t speaker), (mic, speaker))
    AVRT_TEST_RECORD(StopMicrophoneWizard, (), ())
    AVRT_TEST_RECORD(StartSpeakerWizard, (std::uint64_t speaker, const char16_t* wave), (speaker, wave))
    AVRT_TEST_RECORD(StopSpeakerWizard, (), ())
    AVRT_TEST_RECORD(StartCameraPreview, (std::uint64_t camera, AVWindow window), (camera, window))
    AVRT_TEST_RECORD(StartTestCameraPreview, (std::uint64_t camera, AVWindow window), (camera, window))
    AVRT_TEST_RECORD(StopCameraPreview, (), ())
    AVRT_TEST_RECORD(StopTestCameraPreview, (), ())
    AVRT_TEST_RECORD(StartRecord, (EAVRoomRecordMode mode, const char16_t* path), (mode, path))
    AVRT_TEST_RECORD(StopRecord, (), ())
    AVRT_TEST_RECORD(StartAudioVisualData, (), ())
    AVRT_TEST_RECORD(StopAudioVisualData, (), ())
    AVRT_TEST_RECORD(StartNetworkMonitor, (ULONG items, ULONG elapseMs), (items, elapseMs))
    AVRT_TEST_RECORD(StopNetworkMonitor, (), ())
    AVRT_TEST_RECORD(SetConfig, (const char16_t* key, const char16_t* value), (key, value))
    AVRT_TEST_RECORD(OpenCapture, (), ())
    AVRT_TEST_RECORD(CloseCapture, (), ())
    AVRT_TEST_RECORD(DeliverRawFrame, (int format, const std::uint8_t* data, int size, int width, int height),
                     (format, data, size, width, height))
    AVRT_TEST_RECORD(SetCaptureSource, (int kind, std::string text, int l, int t, int r, int b),
                     (kind, text, l, t, r, b))
    AVRT_TEST_RECORD(ClearCaptureSource, (), ())
    AVRT_TEST_RECORD(SetCaptureRegion, (const AVRect* region), (region))
    AVRT_TEST_RECORD(StartScreenSharing, (const int& first, const int& width, const int& height),
                     (first, width, height))
    AVRT_TEST_RECORD(StopScreenSharing, (), ())
    AVRT_TEST_RECORD(SendScreenFrame, (const std::uint8_t* data, int size, int width, int height),
                     (data, size, width, height))
    AVRT_TEST_RECORD(ResetEncodeResolution, (int first, int second), (first, second))
    AVRT_TEST_RECORD(ChangeRender, (const char16_t* stream, AVWindow window), (stream, window))
    AVRT_TEST_RECORD(QZTVPlay, (std::string & video), (video))
    AVRT_TEST_RECORD(QZTVPause, (std::string & video), (video))
    AVRT_TEST_RECORD(QZTVResume, (std::string & video), (video))
    AVRT_TEST_RECORD(QZTVStop, (std::string & video), (video))
    AVRT_TEST_RECORD(QZTVSubscribeStream, (std::string stream, AVWindow window), (stream, window))
    AVRT_TEST_RECORD(BeginSpeechGrading, (const char16_t* content), (content))
    AVRT_TEST_RECORD(EndSpeechGrading, (const char16_t* content), (content))
    AVRT_TEST_RECORD(StarPlayAudioFile, (const char16_t* path), (path))
    AVRT_TEST_RECORD(StopPlayAudioFile, (), ())
    AVRT_TEST_RECORD(StarPlayAudioUrl, (const char16_t* address), (address))
    AVRT_TEST_RECORD(StopPlayAudioUrl, (), ())

    HRESULT GetVideoPreviewWnd(std::uint64_t user, AVWindow* window) override
    {
        *window = 0x77;
        return Record("GetVideoPreviewWnd", Join(user));
    }
    // Writes four bytes, however wide the caller's variable is, so a caller with a wider one has
    // to widen the value itself. out must not be null.
    HRESULT GetVideoFeature(std::uint64_t user, EAVRoomVideoFeature feature, void* out) override
    {
        *static_cast<std::int32_t*>(out) = 1234;
        // The output pointer is left out of the line, so the expected text does not depend on
        // where the result goes.
        return Record("GetVideoFeature", Join(user, feature));
    }
    HRESULT GetAudioFeature(std::uint64_t user, EAVRoomAudioFeature feature, void* out) override
    {
        *static_cast<std::int32_t*>(out) = 1234;
        return Record("GetAudioFeature", Join(user, feature));
    }
    HRESULT GetSystemSpeakerVolume(ULONG* volume) override
    {
        *volume = 55;
        return Record("GetSystemSpeakerVolume", Join());
    }
    HRESULT GetVolume(EAVDeviceType type, ULONG* volume) override
    {
        *volume = 55;
        // The kind is printed as its number; a speaker gives GetVolume 3.
        return Record("GetVolume", Join(type));
    }
    HRESULT GetRTTStatics(std::int32_t* first, unsigned firstCount, std::int32_t* second,
                          unsigned secondCount) override
    {
        // Shows the two buffers as ptr or null next to their counts, for example GetRTTStatics ptr
        // 3 null 0.
        return Record("GetRTTStatics", Join(first, firstCount, second, secondCount));
    }
    HRESULT GetValue(const char16_t* key, char16_t* buffer, ULONG capacity) override
    {
        // Needs a buffer of at least two units, one for the letter and one for the terminator.
        buffer[0] = u'v';
        buffer[1] = 0;
        return Record("GetValue", Join(key, capacity));
    }
    HRESULT SetVideoDataCallback(IAVVideoDataCallback* callback) override
    {
        // The base class gets the callback first and its result is dropped. The configured answer
        // is what the caller sees, so a slot told to fail has still handed the callback on.
        TestAdapter::SetVideoDataCallback(callback);
        return Record("SetVideoDataCallback", Join(callback));
    }
    HRESULT SetAudioDataCallback(IAVAudioDataCallback* callback, bool direct) override
    {
        TestAdapter::SetAudioDataCallback(callback, direct);
        return Record("SetAudioDataCallback", Join(callback, direct));
    }
    // Takes no reference on frames and gives none back, so a test that counts references sees just
    // what the room holds.
    HRESULT DeliverFrame(IRingBuffer* frames, int size, int width, int height) override
    {
        return Record("DeliverFrame", Join(frames, size, width, height));
    }
    // Leaves no line and ignores Answer, so a test that compares the whole record does not notice
    // this call.
    HRESULT EnablePcmDataCallBack(bool, bool) override { return com::S_OK; }

    // The result slot answers from now on.
    void Answer(const std::string& slot, HRESULT result)
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        // A second call for the same slot replaces the earlier result.
        m_results[slot] = result;
    }
    std::vector<std::string> Lines()
    {
        // The copy is made under the lock and stays valid while a worker goes on recording.
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_lines;
    }
    // Entry i belongs to entry i of Lines. The two are copied under separate locks, so compare
    // them once the calls have finished.
    std::vector<std::uint32_t> LineThreads()
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        return m_lineThreads;
    }
    // Forgets what was recorded and every configured result.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_lines.clear();
        m_lineThreads.clear();
        m_results.clear();
    }

private:
    // Runs on the thread that called the slot, which is why CurrentThreadId tells a worker from
    // the caller.
    HRESULT Record(const char* slot, const std::string& args)
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_lines.push_back(slot + args);
        m_lineThreads.push_back(CurrentThreadId());
        const auto found = m_results.find(slot);
        // The line is already stored here, so a call that is told to fail still shows up in the
        // record.
        return found != m_results.end() ? found->second : com::S_OK;
    }

    std::mutex m_recordLock;
    std::vector<std::string> m_lines;
    // Kept the same length as m_lines: Record and Clear change both under one lock.
    std::vector<std::uint32_t> m_lineThreads;
    // Keyed by slot name; a missing entry means S_OK.
    std::map<std::string, HRESULT> m_results;
};

#undef AVRT_TEST_RECORD

} // namespace avrt::test
