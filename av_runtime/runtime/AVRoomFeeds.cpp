// The room's recording, data callbacks, network monitor, configuration
// values, external capture, screen sharing, encode control, course video and
// speech grading.
#include "ascii/AsciiCase.h"
#include "runtime/AVRoomForward.h"

namespace avrt {

namespace {

// The frame format of 32-bit pixels.
constexpr std::int32_t kFormat32Bit = 5;

// Whether sizeBytes holds a whole frame of the format: four bytes a pixel
// for 32-bit pixels; other formats are the engine's, so only a positive size
// and positive dimensions are asked of them.
bool FrameFits(std::int32_t format, std::int32_t sizeBytes, std::int32_t width, std::int32_t height)
{
    // Checked for every format, and before the product below: a width and height that are both
    // negative would multiply to a positive number and pass, -2 by -2 giving 16.
    if (sizeBytes <= 0 || width <= 0 || height <= 0) {
        return false;
    }
    if (format == kFormat32Bit) {
        // The product is taken in 64 bits because in 32 it can overflow: 32768 by 32768 by 4 is
        // 4,294,967,296. A larger buffer than needed passes. A 1920 by 1080 frame needs 8,294,400
        // bytes, so 8,294,399 is refused.
        return static_cast<std::int64_t>(sizeBytes) >=
               static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) * 4;
    }
    return true;
}

// Both texts must be non-null and end in a zero, since each view finds its length by walking to
// the terminator. SetValue tests its key for null before it calls this.
bool EqualsIgnoringCase(const char16_t* text, const char16_t* other)
{
    return ascii::EqualsIgnoringCase(std::u16string_view(text), std::u16string_view(other));
}

// A posted frame keeps its ring buffer alive until the adapter has read it.
class FrameCall final : public FCall
{
public:
    FrameCall(CSDKBase* adapter, IRingBuffer* buffer, int sizeBytes, int width, int height)
        : m_adapter(adapter), m_buffer(buffer), m_sizeBytes(sizeBytes), m_width(width), m_height(height)
    {
    }
    // Runs after DeliverFrame has already returned S_OK, so the adapter's result here never
    // reaches the caller who handed the frame in.
    long Invoke() override { return m_adapter->DeliverFrame(m_buffer.Get(), m_sizeBytes, m_width, m_height); }

private:
    // Held without ownership, unlike the buffer: the adapter must stay alive until the queued
    // frames have run or been deleted.
    CSDKBase* m_adapter;
    com::ComPtr<IRingBuffer> m_buffer;
    int m_sizeBytes;
    int m_width;
    int m_height;
};

} // namespace

// ---------------------------------------------------------------- IAVRoomRecord

HRESULT CAVRoomObject::SetRecordMode(EAVRoomRecordMode mode)
{
    AVRT_LOG_INFO("Invoke Start");
    // Only remembered here. The adapter sees the mode at the next StartRecord, so a change during
    // a recording does not reach it through this method.
    m_recordMode = mode;
    return com::S_OK;
}

HRESULT CAVRoomObject::SetRecordParam(std::int32_t kind, const char16_t* value)
{
    AVRT_LOG_INFO("Invoke Start");
    // Kind 0 is the path, the one parameter kept. Other kinds and a null value are ignored and
    // still answer S_OK, so null leaves the earlier path in place. An empty string does replace
    // it, and StartRecord then fails.
    if (kind == 0 && value != nullptr) {
        m_recordPath = value;
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::StartRecord()
{
    AVRT_LOG_INFO("Invoke Start");
    // A path has to be set through SetRecordParam first; without one the adapter is not called.
    if (m_recordPath.empty()) {
        return com::E_FAIL;
    }
    // The caller waits, so the copy outlives the adapter's use of it.
    const std::u16string path = m_recordPath;
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartRecord, m_recordMode, path.c_str());
}

HRESULT CAVRoomObject::StopRecord()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopRecord);
}

// ---------------------------------------------------------------- IAVRoomAudioVisualData

HRESULT CAVRoomObject::StartAudioVisualData(IAVRoomAudioVisualDataCallback* callback)
{
    AVRT_LOG_INFO("Invoke Start");
    // Registered before the adapter starts, so that data arriving at once already finds its
    // callback on the event worker. With a null callback nothing is registered, but the start is
    // still sent.
    if (m_pFramework != nullptr && callback != nullptr) {
        m_pFramework->RegisterObject(kEventWorker, callback, kObjAudioVisualDataCallback);
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartAudioVisualData);
}

HRESULT CAVRoomObject::StopAudioVisualData()
{
    AVRT_LOG_INFO("Invoke Start");
    // The callback is unregistered first and whatever the adapter answers below.
    // StopNetworkMonitor does it the other way round and keeps its callback when the stop fails.
    if (m_pFramework != nullptr) {
        m_pFramework->UnregisterObject(kEventWorker, kObjAudioVisualDataCallback);
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopAudioVisualData);
}

// ---------------------------------------------------------------- IAVDataControl

HRESULT CAVRoomObject::StartVideoDataCallback(IAVVideoDataCallback* callback)
{
    // Null is refused because the adapter is sent a null callback to switch video data off, which
    // is StopVideoDataCallback's job. The audio counterpart accepts null here.
    if (callback == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetVideoDataCallback, callback);
}

HRESULT CAVRoomObject::StopVideoDataCallback()
{
    AVRT_LOG_INFO("Invoke Start");
    // The cast gives the bound argument the callback's pointer type; a bare nullptr would be
    // deduced as std::nullptr_t by the template.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetVideoDataCallback,
                static_cast<IAVVideoDataCallback*>(nullptr));
}

HRESULT CAVRoomObject::StartAudioDataCallback(IAVAudioDataCallback* callback, bool direct)
{
    AVRT_LOG_INFO("Invoke Start");
    // A null callback switches audio data off.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetAudioDataCallback, callback, direct);
}

HRESULT CAVRoomObject::StopAudioDataCallback(bool direct)
{
    AVRT_LOG_INFO("Invoke Start");
    // Sends the same call as StartAudioDataCallback with a null callback and the same direct
    // value.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetAudioDataCallback,
                static_cast<IAVAudioDataCallback*>(nullptr), direct);
}

HRESULT CAVRoomObject::AddCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t)
{
    AVRT_LOG_INFO("Invoke Start");
    return com::E_NOTIMPL;
}

HRESULT CAVRoomObject::DelCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t)
{
    AVRT_LOG_INFO("Invoke Start");
    return com::E_NOTIMPL;
}

// ---------------------------------------------------------------- IAVRoomNetwork

HRESULT CAVRoomObject::StartNetworkMonitor(ULONG items, ULONG elapseMs, IAVRoomNetworkCallback* callback)
{
    AVRT_LOG_INFO("Invoke Start");
    // Registered ahead of the start, for the same reason as the audio-visual callback. The
    // callback does not travel with the adapter call, which carries only the items and the
    // interval.
    if (m_pFramework != nullptr && callback != nullptr) {
        m_pFramework->RegisterObject(kEventWorker, callback, kObjNetworkCallback);
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartNetworkMonitor, items, elapseMs);
}

HRESULT CAVRoomObject::StopNetworkMonitor()
{
    AVRT_LOG_INFO("Invoke Start");
    const HRESULT hr = Send(__PRETTY_FUNCTION__, &CSDKBase::StopNetworkMonitor);
    // Success also proves that the framework exists, since Send fails without one. That is why the
    // pointer is used here with no test of its own; moving this line out of the branch would need
    // one.
    if (com::Succeeded(hr)) {
        // Only a stopped monitor lets its callback go.
        m_pFramework->UnregisterObject(kEventWorker, kObjNetworkCallback);
    }
    return hr;
}

// ---------------------------------------------------------------- IAVRoomConfig

HRESULT CAVRoomObject::SetValue(const char16_t* key, const char16_t* value)
{
    AVRT_LOG_INFO("Invoke Start");
    // The key alone sets the flag, in any letter case and before the value is looked at:
    // "testroom" with a null value sets it and then returns E_FAIL. While the flag is set,
    // SwitchRoomMode answers S_OK without calling the adapter. With a value, the pair is also sent
    // on like any other key.
    if (key != nullptr && EqualsIgnoringCase(key, u"TestRoom")) {
        m_testRoom = 1;
    }
    if (key == nullptr || value == nullptr) {
        return com::E_FAIL;
    }
    // Both texts cross to the call worker as bare pointers. They stay valid because the caller
    // waits for the call; posting it instead would need copies.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetConfig, key, value);
}

HRESULT CAVRoomObject::GetValue(const char16_t* key, char16_t* buffer, ULONG size)
{
    AVRT_LOG_INFO("Invoke Start");
    // A buffer of size zero is refused, as it could not hold even a terminator.
    if (key == nullptr || buffer == nullptr || size == 0) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::GetValue, key, buffer, size);
}

// ---------------------------------------------------------------- IAVRoomScreenCapture

HRESULT CAVRoomObject::OpenCapture()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::OpenCapture);
}

HRESULT CAVRoomObject::CloseCapture()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::CloseCapture);
}

HRESULT CAVRoomObject::DeliverFrame(IRingBuffer* buffer, std::int32_t sizeBytes, std::int32_t width,
                                    std::int32_t height)
{
    // Once a frame: no line unless the worker refuses it.
    if (buffer == nullptr || m_pFramework == nullptr || m_pSDK == nullptr ||
        !FrameFits(kFormat32Bit, sizeBytes, width, height)) {
        return com::E_FAIL;
    }
    // The call takes its own reference to the ring buffer, so the caller may release its reference
    // as soon as this method returns.
    auto* call = new (std::nothrow) FrameCall(m_pSDK, buffer, sizeBytes, width, height);
    if (call == nullptr) {
        return com::E_FAIL;
    }
    // Zero means the worker did not take the call. It is then still ours, and deleting it also
    // drops its reference to the buffer. After any other answer the call must not be touched here.
    if (m_pFramework->PostCall(kCallWorker, call) == 0) {
        AVRT_LOG_ERROR("Invoke Return Fail");
        delete call;
        return com::E_FAIL;
    }
    // Tells only that the frame was queued, not that the adapter accepted it.
    return com::S_OK;
}

HRESULT CAVRoomObject::DeliverRawFrame(std::int32_t format, const std::uint8_t* data, std::int32_t sizeBytes,
                                       std::int32_t width, std::int32_t height)
{
    if (data == nullptr || m_pSDK == nullptr || !FrameFits(format, sizeBytes, width, height)) {
        return com::E_FAIL;
    }
    // Goes to the adapter on the caller's thread, not through the call worker as DeliverFrame
    // does. The data is a bare pointer with no reference to hold, so a posted call could outlive
    // it.
    return m_pSDK->DeliverRawFrame(format, data, sizeBytes, width, height);
}

HRESULT CAVRoomObject::StartScreenShot(AVWindow window, std::string text, std::int32_t left, std::int32_t top,
                                       std::int32_t right, std::int32_t bottom)
{
    // The screen shot methods also call the adapter directly on the caller's thread. They
    // therefore need only the adapter, not the framework.
    if (m_pSDK == nullptr) {
        return com::E_FAIL;
    }
    // The adapter's capture source still takes an int: its owner widens it.
    return m_pSDK->SetCaptureSource(int(window), std::move(text), left, top, right, bottom);
}

HRESULT CAVRoomObject::StopScreenShot()
{
    if (m_pSDK == nullptr) {
        return com::E_FAIL;
    }
    return m_pSDK->ClearCaptureSource();
}

HRESULT CAVRoomObject::UpdateScreenShotRegion(const std::int32_t* region)
{
    // The region must point to four values in the order left, top, right, bottom; only null can be
    // detected here. For example {10, 20, 650, 500} gives left 10, top 20, right 650 and bottom
    // 500.
    if (region == nullptr || m_pSDK == nullptr) {
        return com::E_FAIL;
    }
    // Lives on this stack frame, and its address is handed over below. That suits a direct call; a
    // posted one would read it after it is gone.
    AVRect rect;
    rect.left = region[0];
    rect.top = region[1];
    rect.right = region[2];
    rect.bottom = region[3];
    return m_pSDK->SetCaptureRegion(&rect);
}

// ---------------------------------------------------------------- IAVScreenSharing

HRESULT CAVRoomObject::StartScreenSharing(std::int32_t& first, std::int32_t& width, std::int32_t& height)
{
    AVRT_LOG_INFO("Invoke Start");
    // The casts pass plain copies of the values, so although the parameters are references, the
    // caller's variables are not written.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartScreenSharing, static_cast<int>(first),
                static_cast<int>(width), static_cast<int>(height));
}

HRESULT CAVRoomObject::StopScreenSharing()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopScreenSharing);
}

HRESULT CAVRoomObject::DeliverScreenFrame(const std::uint8_t* data, std::int32_t sizeBytes,
                                          std::int32_t width, std::int32_t height)
{
    // There is no format parameter: the data is taken as 32-bit pixels, so a 1280 by 720 frame
    // needs at least 3,686,400 bytes.
    if (data == nullptr || m_pSDK == nullptr || !FrameFits(kFormat32Bit, sizeBytes, width, height)) {
        return com::E_FAIL;
    }
    // Another direct call on the caller's thread, with no log line from this method, since it runs
    // once a frame.
    return m_pSDK->SendScreenFrame(data, sizeBytes, width, height);
}

// ---------------------------------------------------------------- IAVRoomVideoEncodeCtrl

HRESULT CAVRoomObject::ResetEncodeResolution(std::int32_t first, std::int32_t second)
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::ResetEncodeResolution, static_cast<int>(first),
                static_cast<int>(second));
}

HRESULT CAVRoomObject::ChangeRender(const char16_t* stream, AVWindow window)
{
    // Refused before Send, so a null stream name leaves no log line and makes no adapter call.
    if (stream == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::ChangeRender, stream, window);
}

// ---------------------------------------------------------------- IAVRoomQZTV

HRESULT CAVRoomObject::Play(std::string video)
{
    // The string is this method's own copy, taken by value, so moving it on leaves the caller's
    // string as it was. The other course video methods do the same.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::QZTVPlay, std::move(video));
}

HRESULT CAVRoomObject::Pause(std::string video)
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::QZTVPause, std::move(video));
}

HRESULT CAVRoomObject::Resume(std::string video)
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::QZTVResume, std::move(video));
}

HRESULT CAVRoomObject::Stop(std::string video)
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::QZTVStop, std::move(video));
}

HRESULT CAVRoomObject::SubscribeStream(std::string stream, AVWindow window)
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::QZTVSubscribeStream, std::move(stream), window);
}

// ---------------------------------------------------------------- IAVRoomSpeechGrading

HRESULT CAVRoomObject::BeginSpeechGrading(const char16_t* content)
{
    // The null test comes before Send, so E_FAIL here can mean a bad argument as well as a missing
    // adapter or a failed call; only the latter two are logged.
    if (content == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::BeginSpeechGrading, content);
}

HRESULT CAVRoomObject::EndSpeechGrading(const char16_t* content)
{
    // Ending needs a text too: a null one returns E_FAIL and the adapter is not told to end.
    if (content == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::EndSpeechGrading, content);
}

// Files and addresses go to separate adapter methods, each with a stop method of its own, so a
// caller has to use the stop that matches its start.
HRESULT CAVRoomObject::StarPlayAudioFile(const char16_t* path)
{
    if (path == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StarPlayAudioFile, path);
}

HRESULT CAVRoomObject::StopPlayAudioFile()
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopPlayAudioFile);
}

HRESULT CAVRoomObject::StarPlayAudioUrl(const char16_t* address)
{
    if (address == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StarPlayAudioUrl, address);
}

HRESULT CAVRoomObject::StopPlayAudioUrl()
{
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopPlayAudioUrl);
}

} // namespace avrt
