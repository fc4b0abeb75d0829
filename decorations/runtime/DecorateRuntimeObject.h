#pragma once

// The decoration runtime's classes: the overlay binding and frame road
// (CVideoProcessImpl), the beautify settings (CFaceBeautifyImpl), the
// stand-alone beautify object and the runtime object with its list
// application.

#include "bus/LoginStates.h"
#include "bus/ServiceCallbacks.h"
#include "decorations/DecorateRuntime.h"
#include "decorations/DecorationManager.h"
#include "decorations/IFaceSceneOverlay.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CVideoProcessImpl : public IVideoFrameProcess
{
public:
    static constexpr const char* kOverlayFile = "libFaceSceneOverlay.so";

    CVideoProcessImpl() = default;
    CVideoProcessImpl(const CVideoProcessImpl&) = delete;
    CVideoProcessImpl& operator=(const CVideoProcessImpl&) = delete;

    // The overlay library beside the program, by its absolute path.
    com::HRESULT LoadOverlay();
    // Only an absolute path to a file that exists is opened.
    com::HRESULT LoadOverlayFrom(const std::string& path);
    void UnloadOverlay();
    static std::string ProgramFolder();

    bool SetVideoFormat(std::int32_t pixelSelector, std::int32_t orientationSelector, std::int32_t width,
                        std::int32_t height) override;
    bool ProcessVideoFrame(std::uint8_t* data, std::int32_t width, std::int32_t height, std::int32_t stride,
                           IFace** faces, std::int32_t faceCount) override;

    IFaceSceneOverlay* Overlay() const { return m_overlay; }
    std::int32_t ColourType() const { return m_colourType; }
    std::int32_t Orientation() const { return m_orientation; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

protected:
    ~CVideoProcessImpl() = default;

private:
    std::int32_t m_colourType = kFrameI420;
    std::int32_t m_orientation = kFrameUpright;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_firstFace[4] = {0, 0, 0, 0};
    void* m_library = nullptr;
    std::mutex m_lock;
    IFaceSceneOverlay* m_overlay = nullptr;
    std::atomic<bool> m_overlayIdle{true};
};

class CFaceBeautifyImpl : public IFaceBeautify
{
public:
    CFaceBeautifyImpl() : m_creator(std::this_thread::get_id()) {}

    bool SetBeautifyParam(std::int32_t param, std::int32_t value) override;
    bool GetBeautifyParam(std::int32_t param, std::int32_t* out) override;
    void SetBeautifyOverlay(IFaceSceneOverlay* overlay) { m_beautyOverlay = overlay; }

protected:
    ~CFaceBeautifyImpl() = default;

private:
    std::thread::id m_creator;
    std::int32_t m_level = 0;
    std::int32_t m_whiten = 0;
    IFaceSceneOverlay* m_beautyOverlay = nullptr; // not owned
};

class CFaceBeautify final : public CFaceBeautifyImpl, public CVideoProcessImpl
{
public:
    CFaceBeautify();
    virtual ~CFaceBeautify();
};

class CDecorateRuntimeObject final : public QObject,
                                     public IDecorateRuntime,
                                     public CVideoProcessImpl,
                                     public CFaceBeautifyImpl,
                                     public IServiceQZCallback
{
    Q_OBJECT
public:
    CDecorateRuntimeObject();
    ~CDecorateRuntimeObject() override;

    bool Init() override;
    bool Uninit() override;
    bool ResetDecorations(const char* json) override;
    bool ClearDecorations() override;

    std::int32_t AppliedCount() const { return m_appliedCount; }

public slots:
    void OnPingTest(bool bTest) override;
    void OnOnlineStateChanged(EOnlineState eState) override;
    void OnSubstituteNotify(unsigned int uType, QString lpMsg) override;

private:
    struct DecorationItem
    {
        std::uint64_t id = 0;
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        std::shared_ptr<IDecoration> decoration;
    };

    // What an applied entry was: its id and placement.
    struct AppliedEntry
    {
        std::uint64_t id;
        std::int32_t x, y, cx, cy;
        bool operator==(const AppliedEntry& o) const
        {
            return id == o.id && x == o.x && y == o.y && cx == o.cx && cy == o.cy;
        }
    };
    static AppliedEntry Placement(const DecorationItem& item)
    {
        return AppliedEntry{item.id, item.x, item.y, item.cx, item.cy};
    }

    bool IsCreatorThread() const { return std::this_thread::get_id() == m_creator; }
    void ConnectBus(bool connect);
    bool ParseDecorationList(const char* json, std::vector<DecorationItem>* items);
    bool ApplyDecorationList(IFaceSceneOverlay* overlay, const std::vector<DecorationItem>& items);
    bool ApplyDecorationItem(IFaceSceneOverlay* overlay, const DecorationItem& item, bool addBatch);
    bool ApplySuitDecoration(IFaceSceneOverlay* overlay, const IDecoration& record,
                             const DecorationItem& item);
    bool ApplySingleDecoration(IFaceSceneOverlay* overlay, const IDecorationSingle* single, std::uint64_t id,
                               const DecorationItem& item);

    IDecorationManager* m_manager = nullptr;
    std::int32_t m_appliedCount = -1;
    std::vector<AppliedEntry> m_applied; // the entries of the last list applied whole
    std::thread::id m_creator;
    bool m_connected = false;
};
