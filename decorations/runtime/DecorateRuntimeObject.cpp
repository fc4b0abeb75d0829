#include "DecorateRuntimeObject.h"

#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "packages/JsonDocUtil.h"

#include <algorithm>
#include <new>

namespace {

FacePoint Cut(std::int32_t x, std::int32_t y)
{
    return FacePoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The factories' two objects; made and deleted on the room's one input
// worker thread.
CDecorateRuntimeObject* g_runtime = nullptr;
CFaceBeautify* g_beautify = nullptr;

} // namespace

// ---------------------------------------------------------------- factories

IDecorateRuntime* DecorationObjManager::s_NewDecorateRuntime()
{
    if (g_runtime == nullptr) {
        try {
            g_runtime = new CDecorateRuntimeObject();
        } catch (...) {
            g_runtime = nullptr;
        }
    }
    return g_runtime;
}

void DecorationObjManager::s_DelDecorateRuntime(IDecorateRuntime*)
{
    CDecorateRuntimeObject* runtime = g_runtime;
    g_runtime = nullptr;
    delete runtime;
}

IFaceBeautify* DecorationObjManager::s_NewFaceBeautify()
{
    if (g_beautify == nullptr) {
        try {
            g_beautify = new CFaceBeautify();
        } catch (...) {
            g_beautify = nullptr;
        }
    }
    return g_beautify;
}

void DecorationObjManager::s_DelFaceBeautify(IFaceBeautify*)
{
    CFaceBeautify* beautify = g_beautify;
    g_beautify = nullptr;
    delete beautify;
}

// ---------------------------------------------------------------- runtime object

CDecorateRuntimeObject::CDecorateRuntimeObject() : QObject(nullptr), m_creator(std::this_thread::get_id())
{
    LoadOverlay();
    SetBeautifyOverlay(Overlay());
    QZ_LOG_FN(QStringLiteral("CDecorateRuntimeObject::CDecorateRuntimeObject"), LogLevel::Info,
              QStringLiteral("CDecorateRuntimeObject"));
}

CDecorateRuntimeObject::~CDecorateRuntimeObject()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CDecorateRuntimeObject::~CDecorateRuntimeObject()"));
    UnloadOverlay();
}

bool CDecorateRuntimeObject::Init()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CDecorateRuntimeObject will Init."));
    if (!IsCreatorThread()) {
        return false;
    }
    m_manager = &DecorationObjManager::InstanceDecorationManager();
    m_manager->Init(IniManager::GetVideoDecorateSaveFolder().toStdU16String().c_str());
    ConnectBus(true);
    QZ_LOG(LogLevel::Info, QStringLiteral("CDecorateRuntimeObject already Init."));
    return true;
}

bool CDecorateRuntimeObject::Uninit()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CDecorateRuntimeObject will uninit."));
    if (!IsCreatorThread()) {
        return false;
    }
    ConnectBus(false);
    if (m_manager != nullptr) {
        m_manager->Uninit();
        m_manager = nullptr;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("CDecorateRuntimeObject already uninit."));
    return true;
}

void CDecorateRuntimeObject::ConnectBus(bool connect)
{
    if (connect == m_connected) {
        return;
    }
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    const std::pair<QByteArray, QByteArray> wires[] = {
        {bus->get_IServiceQZCallback_OnPingTest_signal_name(),
         bus->get_IServiceQZCallback_OnPingTest_slot_name()},
        {bus->get_IServiceQZCallback_OnOnlineStateChanged_signal_name(),
         bus->get_IServiceQZCallback_OnOnlineStateChanged_slot_name()},
        {bus->get_IServiceQZCallback_OnSubstituteNotify_signal_name(),
         bus->get_IServiceQZCallback_OnSubstituteNotify_slot_name()},
    };
    for (const auto& wire : wires) {
        if (connect) {
            bus->ConnectSignalSlot(wire.first, this, wire.second);
        } else {
            bus->DisconnectSignalSlot(wire.first, this, wire.second);
        }
    }
    m_connected = connect;
}

void CDecorateRuntimeObject::OnPingTest(bool) {}

void CDecorateRuntimeObject::OnOnlineStateChanged(EOnlineState eState)
{
    if (int(eState) != 1) {
        m_appliedCount = -1;
    }
}

void CDecorateRuntimeObject::OnSubstituteNotify(unsigned int, QString) {}

// ---------------------------------------------------------------- list application

bool CDecorateRuntimeObject::ResetDecorations(const char* json)
{
    if (!IsCreatorThread() || json == nullptr) {
        return false;
    }
    std::vector<DecorationItem> items;
    if (!ParseDecorationList(json, &items)) {
        return false;
    }
    return ApplyDecorationList(Overlay(), items);
}

bool CDecorateRuntimeObject::ParseDecorationList(const char* json, std::vector<DecorationItem>* items)
{
    if (m_manager == nullptr) {
        return false;
    }
    JsonDocUtil::Document doc;
    if (!JsonDocUtil::ParseUtf8(json, doc) || !doc.IsArray()) {
        return false;
    }
    std::vector<DecorationItem> parsed;
    for (const JsonDocUtil::Value& element : doc.GetArray()) {
        if (!element.IsObject()) {
            return false;
        }
        DecorationItem item;
        item.id = JsonDocUtil::GetUInt(JsonDocUtil::Member(element, u"id"));
        if (!m_manager->GetDecorationById(item.id, item.decoration) || !item.decoration) {
            return false;
        }
        item.x = JsonDocUtil::GetInt(JsonDocUtil::Member(element, u"x"));
        item.y = JsonDocUtil::GetInt(JsonDocUtil::Member(element, u"y"));
        item.cx = JsonDocUtil::GetInt(JsonDocUtil::Member(element, u"cx"));
        item.cy = JsonDocUtil::GetInt(JsonDocUtil::Member(element, u"cy"));
        parsed.push_back(std::move(item));
    }
    *items = std::move(parsed);
    return true;
}

bool CDecorateRuntimeObject::ApplyDecorationList(IFaceSceneOverlay* overlay,
                                                 const std::vector<DecorationItem>& items)
{
    // A list that does not begin with the entries on the overlay (another
    // member's list, or one edited in the middle) starts over: appended to
    // the old entries, or skipped as no longer, it would show the wrong ones.
    const std::size_t kept =
        std::min<std::size_t>(std::size_t(std::max(0, m_appliedCount)), m_applied.size());
    for (std::size_t i = 0; i < kept && i < items.size(); ++i) {
        if (!(Placement(items[i]) == m_applied[i])) {
            m_appliedCount = -1;
            break;
        }
    }
    if (m_appliedCount < 0) {
        m_appliedCount = 0;
        ClearDecorations();
    }
    const std::int32_t n = static_cast<std::int32_t>(items.size());
    if (m_appliedCount >= n) {
        m_appliedCount = n;
        m_applied.resize(items.size());
        return true;
    }
    if (overlay == nullptr) {
        return false;
    }
    for (std::int32_t i = m_appliedCount; i < n; ++i) {
        const DecorationItem& item = items[std::size_t(i)];
        if (!item.decoration) {
            continue;
        }
        const std::int32_t kind = item.decoration->GetKind();
        if (kind != 1 && kind != 2) {
            return false;
        }
        if (!ApplyDecorationItem(overlay, item, kind == 1)) {
            return false;
        }
    }
    m_appliedCount = n;
    m_applied.clear();
    for (const DecorationItem& item : items) {
        m_applied.push_back(Placement(item));
    }
    return true;
}

bool CDecorateRuntimeObject::ApplyDecorationItem(IFaceSceneOverlay* overlay, const DecorationItem& item,
                                                 bool addBatch)
{
    if (addBatch) {
        overlay->AddDecoratePngsStart();
    } else {
        overlay->SwitchDecoratePngsStart();
    }
    bool ok = false;
    const std::int32_t kind = item.decoration->GetKind();
    if (kind == 1) {
        ok = ApplySingleDecoration(overlay, dynamic_cast<const IDecorationSingle*>(item.decoration.get()),
                                   item.decoration->GetId(), item);
    } else if (kind == 2) {
        ok = ApplySuitDecoration(overlay, *item.decoration, item);
    }
    if (addBatch) {
        overlay->AddDecoratePngsEnd();
    } else {
        overlay->SwitchDecoratePngsEnd();
    }
    return ok;
}

bool CDecorateRuntimeObject::ApplySuitDecoration(IFaceSceneOverlay* overlay, const IDecoration& record,
                                                 const DecorationItem& item)
{
    const auto* suit = dynamic_cast<const IDecorationSuit*>(&record);
    if (suit == nullptr) {
        return false;
    }
    const std::int32_t count = suit->GetChildCount();
    if (count <= 0) {
        return false;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        std::shared_ptr<IDecorationSingle> child;
        if (!suit->GetChild(std::uint32_t(k), child) || !child) {
            return false;
        }
        const auto* childRecord = dynamic_cast<const IDecoration*>(child.get());
        const std::uint64_t id = childRecord != nullptr ? childRecord->GetId() : record.GetId();
        if (!ApplySingleDecoration(overlay, child.get(), id, item)) {
            return false;
        }
    }
    return true;
}

bool CDecorateRuntimeObject::ApplySingleDecoration(IFaceSceneOverlay* overlay,
                                                   const IDecorationSingle* single, std::uint64_t id,
                                                   const DecorationItem& item)
{
    if (single == nullptr) {
        return false;
    }
    std::shared_ptr<IFrameSequence> frames;
    if (!single->GetFrameSequence(frames) || !frames) {
        return false;
    }
    const std::int32_t declared = frames->GetFrameCount();
    const std::uint32_t stored = frames->GetStoredFrameCount();
    if (stored == 0 || declared < 1 || std::uint32_t(declared) != stored) {
        return false;
    }
    const std::int32_t overlayKind = single->GetOverlayKind();
    FacePoint point1{0, 0};
    FacePoint point2{0, 0};
    if (overlayKind == FSD_Award) {
        if (item.cx <= 0 || item.cy <= 0) {
            return false;
        }
        point1 = Cut(item.x, item.y);
        point2 = Cut(item.cx, item.cy);
    } else {
        DecorationAnchor a;
        DecorationAnchor b;
        if (single->GetAnchor(0, &a)) {
            point1 = Cut(a.x, a.y);
        }
        if (single->GetAnchor(1, &b)) {
            point2 = Cut(b.x, b.y);
        }
    }
    const std::int32_t style = overlayKind >= 1 && overlayKind <= 10 ? overlayKind : 0;
    const std::int32_t layer = single->GetLayerIndex();
    std::int32_t status = 0;
    if (declared == 1) {
        status = overlay->AppendPng(id, style, frames->GetFramePath(0), point1, point2, layer);
    } else {
        std::vector<const char16_t*> paths(std::size_t(declared), nullptr);
        for (std::int32_t f = 0; f < declared; ++f) {
            paths[std::size_t(f)] = frames->GetFramePath(std::uint32_t(f));
        }
        status = overlay->AppendPngS(id, style, paths.data(), static_cast<float>(frames->GetFrameRate()),
                                     declared, point1, point2, layer);
    }
    return status == SD_OK;
}

bool CDecorateRuntimeObject::ClearDecorations()
{
    if (!IsCreatorThread()) {
        return false;
    }
    m_appliedCount = 0;
    m_applied.clear();
    if (IFaceSceneOverlay* overlay = Overlay()) {
        overlay->ClearAllDecoratePngs();
    }
    return true;
}
