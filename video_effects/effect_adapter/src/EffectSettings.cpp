// The effect parameters: the gate, the three families of items, filters,
// stickers, the background, and the saved settings init applies.
#include "HDEffectiveImplByDT.h"
#include "ProcessState.h"
#include "config/IniManager.h"
#include "effect_samples/BEBeautyEffectVC.h"
#include "log/LogManager.h"

#include <QImageReader>
#include <QUrl>

namespace HDEffect {

using detail::processState;

namespace {

const QString kGateClosed = QStringLiteral("[Info] can apply effect is false.");

// Reads one number of config.ini; "BeautyConfig" and "smooth" give the key /BeautyConfig/smooth. "
// 35 " yields 35, while a missing key, "abc" or "3.5" yields 0.
int savedValue(const QString& group, const char* key)
{
    QString text;
    IniManager::GetSubConfigIniValue(QStringLiteral("/%1/%2").arg(group, QLatin1String(key)),
                                     QStringLiteral("0"), text);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Type 0 and each unknown type share the default node, so a wrong type changes the first face item
// instead of being refused.
int HDEffectiveImplByDT::faceTypeToNode(int type)
{
    switch (type) {
    case 1:
        return 0x1020000;
    case 2:
        return 0x1030000;
    case 3:
        return 0x1040000;
    default:
        return 0x1010000;
    }
}

// The type is the index into the table: 3 gives 0x2150000. Types outside 0 to 7 give 0x1030000,
// which is also the node of face type 2.
int HDEffectiveImplByDT::reshapeTypeToNode(int type)
{
    static const int nodes[] = {0x2240000, 0x2230000, 0x2250000, 0x2150000,
                                0x2060000, 0x2090000, 0x2020000, 0x2260000};
    return type >= 0 && type < 8 ? nodes[type] : 0x1030000;
}

// The nodes are not consecutive: type 2 gives 0x18000003 but type 3 gives 0x18000005. Add new
// types at the end, since hosts and the saved settings use the index.
int HDEffectiveImplByDT::qualityTypeToNode(int type)
{
    static const int nodes[] = {0x18000001, 0x18000002, 0x18000003, 0x18000005, 0x18000006};
    return type >= 0 && type < 5 ? nodes[type] : 0;
}

// Filters count from 1, so 3 gives Filter_48_4001. Zero and numbers above 10 give an empty name,
// which setBeautyFilter turns into intensity 0.
QString HDEffectiveImplByDT::filterNameOf(int number)
{
    static const char* const names[] = {"Filter_38_F1",   "Filter_25_Po3", "Filter_48_4001", "Filter_24_Po2",
                                        "Filter_50_4003", "Filter_01_38",  "Filter_49_4002", "Filter_23_Po1",
                                        "Filter_05_10",   "Filter_02_14"};
    return number >= 1 && number <= 10 ? QLatin1String(names[number - 1]) : QString();
}

// The one way from the three families of items to the kit. Before init has made the controller the
// value is dropped, not kept for later, so hosts have to send it again after init.
void HDEffectiveImplByDT::updateComposerNodeValue(int node, float intensity)
{
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    if (auto* beauty = processState().beauty.load()) {
        // Both calls run under one hold of the mutex, so no frame is processed between the choice
        // of effect type and the new value.
        beauty->setEffectType(1);
        beauty->updateComposerNode(node, intensity);
    }
}

// The gate is looked at by the three update methods and setBeautyFilter only. Closing it leaves
// applied values in force, and the enable, sticker and background calls go on working.
void HDEffectiveImplByDT::setCanApplyEffect(bool allowed)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("set can apply effect : %1").arg(allowed ? 1 : 0));
    m_canApplyEffect.store(allowed);
}

bool HDEffectiveImplByDT::canApplyEffect()
{
    return m_canApplyEffect.load();
}

std::vector<std::int32_t> HDEffectiveImplByDT::getBeautyFaceTypes()
{
    return processState().faceTypes;
}

std::vector<std::int32_t> HDEffectiveImplByDT::getBeautyReshapeTypes()
{
    return processState().reshapeTypes;
}

std::vector<std::int32_t> HDEffectiveImplByDT::getStickerTypes()
{
    std::vector<std::int32_t> types;
    for (const auto& entry : processState().stickers) {
        types.push_back(entry.first);
    }
    return types;
}

// Puts the item at intensity 0, so a value has to be sent after this call, not before it. The gate
// is not consulted. The reshape and quality variants work the same way.
void HDEffectiveImplByDT::setBeautyFaceEnable(std::int32_t type, bool enabled)
{
    writeEffectLog(std::to_string(type) + " set Beauty Face Enable : " + (enabled ? "1" : "0"));
    updateComposerNodeValue(faceTypeToNode(type), 0.0f);
}

void HDEffectiveImplByDT::setBeautyReshapeEnable(std::int32_t type, bool enabled)
{
    writeEffectLog(std::to_string(type) + " set Beauty Reshape Enable : " + (enabled ? "1" : "0"));
    updateComposerNodeValue(reshapeTypeToNode(type), 0.0f);
}

void HDEffectiveImplByDT::setBeautyQualityEnable(std::int32_t type, bool enabled)
{
    writeEffectLog(std::to_string(type) + " set Beauty quality Enable : " + (enabled ? "1" : "0"));
    updateComposerNodeValue(qualityTypeToNode(type), 0.0f);
}

void HDEffectiveImplByDT::updateBeautyFaceValue(std::int32_t type, std::int32_t value)
{
    if (!m_canApplyEffect.load()) {
        QZ_LOG(LogLevel::Plain, kGateClosed);
        return;
    }
    writeEffectLog("update Beauty Face Value : " + std::to_string(value));
    // Hosts count in hundredths: 35 becomes 0.35. The value is passed on without limiting it, so
    // 250 would arrive as 2.5.
    updateComposerNodeValue(faceTypeToNode(type), float(value) / 100.0f);
}

void HDEffectiveImplByDT::updateBeautyReshapeValue(std::int32_t type, std::int32_t value)
{
    if (!m_canApplyEffect.load()) {
        QZ_LOG(LogLevel::Plain, kGateClosed);
        return;
    }
    writeEffectLog("update Beauty reshape Value : " + std::to_string(value));
    updateComposerNodeValue(reshapeTypeToNode(type), float(value) / 100.0f);
}

void HDEffectiveImplByDT::updateBeautyQualityValue(std::int32_t type, std::int32_t value)
{
    if (!m_canApplyEffect.load()) {
        QZ_LOG(LogLevel::Plain, kGateClosed);
        return;
    }
    writeEffectLog("update Beauty quality Value : " + std::to_string(value));
    updateComposerNodeValue(qualityTypeToNode(type), float(value) / 100.0f);
}

void HDEffectiveImplByDT::setBeautyFilter(std::int32_t filter)
{
    if (!m_canApplyEffect.load()) {
        QZ_LOG(LogLevel::Plain, kGateClosed);
        return;
    }
    auto* beauty = processState().beauty.load();
    if (!beauty) {
        return;
    }
    const QString name = filterNameOf(filter);
    // Name and intensity change under one lock; otherwise a frame could be processed with the new
    // filter at the old strength.
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    beauty->setFilter(name);
    beauty->setFilterIntensity(name.isEmpty() ? 0.0f : 0.45f);
}

void HDEffectiveImplByDT::applySticker(const std::string& name)
{
    // No sticker changes the video; the choice is only logged.
    writeEffectLog("sticker : " + (name.empty() ? std::string("(none)") : name));
}

void HDEffectiveImplByDT::setBeautySticker(std::int32_t type, bool enabled)
{
    // Switching off ignores the type and logs "(none)"; switching on a type that is not in the
    // table does nothing, not even a log line.
    if (!enabled) {
        applySticker(std::string());
        return;
    }
    const auto& stickers = processState().stickers;
    const auto it = stickers.find(type);
    if (it != stickers.end()) {
        applySticker(it->second);
    }
}

// Checks the picture completely before touching the kit, so a refused one leaves the present
// background in place. The checks run before the frame mutex is taken, so slow file access does
// not hold up frames.
void HDEffectiveImplByDT::setVirtualBackground(bool enabled, const char* imageUrl)
{
    if (!enabled) {
        return;
    }
    if (!imageUrl) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] no background picture given; nothing changes"));
        return;
    }
    const QUrl url(QString::fromUtf8(imageUrl));
    if (!url.isLocalFile()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] background %1 is not a file URL; nothing changes")
                                    .arg(url.toDisplayString()));
        return;
    }
    // Looks at the format and the size only, without decoding the picture. A file whose reader
    // cannot tell the size is refused too.
    QImageReader reader(url.toLocalFile());
    if (!reader.canRead() || !reader.size().isValid()) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("[Info] background %1 names no picture; nothing changes").arg(url.toLocalFile()));
        return;
    }
    auto* beauty = processState().beauty.load();
    if (!beauty) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    beauty->setEffectType(1);
    beauty->setMattingBk();
    beauty->setRenderCache(url);
}

// Sends each saved number through the same public methods a host would use, so it needs the
// controller in place and the gate open; init sees to both. With smooth=35, face type 0 ends as
// node 0x1010000 at 0.35.
void HDEffectiveImplByDT::loadSavedSettings()
{
    struct Saved
    {
        const char* key;
        int type;
    };
    static const Saved face[] = {{"smooth", 0}, {"white", 1}, {"shaping", 2}, {"clear", 3}};
    static const Saved reshape[] = {{"dark_circle_removal", 0},
                                    {"eye_brightening", 1},
                                    {"nasolabial_fold", 2},
                                    {"smile", 3},
                                    {"hair", 4},
                                    {"jaw", 5},
                                    {"mouth", 6},
                                    {"teeth", 7}};
    // Brightness is type 4 and contrast type 3, so the numbers, not the order of the entries,
    // decide the node: brightness goes to 0x18000006.
    static const Saved quality[] = {
        {"temperature", 0}, {"hue", 1}, {"saturation", 2}, {"brightness", 4}, {"contrast", 3}};
    for (const Saved& s : face) {
        const int value = savedValue(QStringLiteral("BeautyConfig"), s.key);
        // The enable call comes first because it sets the item to 0; after the update it would
        // wipe out the saved value.
        setBeautyFaceEnable(s.type, true);
        updateBeautyFaceValue(s.type, value);
    }
    for (const Saved& s : reshape) {
        const int value = savedValue(QStringLiteral("ShapingConfig"), s.key);
        setBeautyReshapeEnable(s.type, true);
        updateBeautyReshapeValue(s.type, value);
    }
    for (const Saved& s : quality) {
        const int value = savedValue(QStringLiteral("QualityConfig"), s.key);
        setBeautyQualityEnable(s.type, true);
        updateBeautyQualityValue(s.type, value);
    }
    // Without a saved filter this passes 0, which gives the empty name and intensity 0.
    setBeautyFilter(savedValue(QStringLiteral("FilterConfig"), "filter_id"));
}

} // namespace HDEffect
