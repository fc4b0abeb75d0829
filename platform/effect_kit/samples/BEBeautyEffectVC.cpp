/*
 * Translates item numbers into the node folders and feature keys that the registered effect handle
 * understands. setEffectType has to run first, since it fills the table in which the item calls
 * look up their numbers. Those calls grow the active set, and applyNodes turns that set into the
 * handle's complete node list. Filter, sticker and texture calls bypass the table and go straight
 * to the handle or its extras. The handle comes from BEControllerRegistry at the time of use, so
 * no pointer to it is kept here.
 */
#include "effect_samples/BEBeautyEffectVC.h"

#include "effect_samples/BEKit.h"

#include <QImage>
#include <algorithm>
#include <vector>

namespace effect_samples {
namespace {

// Relative to stickerFolder(). The last path component matters: the kit replaces the background
// only for a sticker folder named "matting_bg".
const char* const kMattingSticker = "stickers/matting_bg";
const char* const kMattingPicture = "/AmazingFeature/image/background.png";
const char* const kBackgroundTexture = "BCCustomBackground";

} // namespace

BEBeautyEffectVC::BEBeautyEffectVC(QObject* parent) : QObject(parent) {}

void BEBeautyEffectVC::setEffectType(int type)
{
    if (type != 1) {
        BELog(QStringLiteral("effect type %1 is not known; the item table stays").arg(type));
        return;
    }
    // A filled table is kept, so a second call is harmless and the numbers in m_active stay valid
    // keys of m_items.
    if (!m_items.empty()) {
        return;
    }
    const std::string lite = "ComposeMakeup/beauty_IOS_lite";
    const std::string four = "ComposeMakeup/beauty_4Items";
    const std::string eye = "ComposeMakeup/reshape_lite_eye_size";
    const std::string reshape = "ComposeMakeup/reshape_lite";
    m_items = {
        {0x1010000, {lite, "smooth"}},
        {0x1020000, {lite, "whiten"}},
        {0x1030000, {lite, "sharp"}},
        {0x1040000, {lite, "clear"}},
        {0x2240000, {four, "BEF_BEAUTY_REMOVE_POUCH"}},
        {0x2230000, {four, "BEF_BEAUTY_BRIGHTEN_EYE"}},
        {0x2250000, {four, "BEF_BEAUTY_SMILES_FOLDS"}},
        {0x2260000, {four, "BEF_BEAUTY_WHITEN_TEETH"}},
        {0x2150000, {eye, "Internal_Deform_Eye"}},
        {0x2060000, {reshape, "Internal_Deform_Forehead"}},
        {0x2090000, {reshape, "Internal_Deform_Chin"}},
        {0x2020000, {reshape, "Internal_Deform_Overall"}},
        {0x2010000, {reshape, "Internal_Deform_Face"}},
        {0x18000001, {"ComposeMakeup/palette/color", "Intensity_Temperature"}},
        {0x18000002, {"ComposeMakeup/palette/color", "Intensity_Hue"}},
        {0x18000003, {"ComposeMakeup/palette/color", "Intensity_Saturation"}},
        {0x18000005, {"ComposeMakeup/palette/contrast", "Intensity_Contrast"}},
        {0x18000006, {"ComposeMakeup/palette/light", "Intensity_Highlight"}},
    };
}

// Sends the whole list each time, because setComposerNodes replaces the previous one. Items that
// share a folder yield one node: the 18 items of type 1 come down to 7 folders.
void BEBeautyEffectVC::applyNodes()
{
    effect_kit::EffectHandle* handle = BEControllerRegistry::instance().handle();
    if (!handle) {
        return;
    }
    const std::string root = BEResourceFolders::instance().resourceFolder();
    std::vector<std::string> folders;
    for (int item : m_active) {
        // at() cannot throw here: numbers enter m_active only after they were found in m_items,
        // and nothing is taken out of the table.
        const std::string folder = root + m_items.at(item).node;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    // The pointers are taken only once folders is complete; a push_back after that could move the
    // strings and leave them dangling.
    std::vector<const char*> raw;
    for (const std::string& folder : folders) {
        raw.push_back(folder.c_str());
    }
    const int result = handle->setComposerNodes(raw.data(), int(raw.size()), nullptr, 0);
    if (result != effect_kit::kEffectOk) {
        BELog(QStringLiteral("composer nodes: result %1").arg(result));
    }
}

void BEBeautyEffectVC::setDefaultEffects()
{
    effect_kit::EffectHandle* handle = BEControllerRegistry::instance().handle();
    if (!handle) {
        BELog(QStringLiteral("default effects: no effect handle"));
        return;
    }
    for (const auto& [item, entry] : m_items) {
        m_active.insert(item);
    }
    // Nodes go in before the intensities, as a key acts only while its node is among the composer
    // nodes.
    applyNodes();
    const std::string root = BEResourceFolders::instance().resourceFolder();
    for (const auto& [item, entry] : m_items) {
        handle->updateComposerNode((root + entry.node).c_str(), entry.key.c_str(), 0.0f);
    }
    handle->setEnabled(true);
    if (effect_kit::EffectHandleExtras* extras = BEControllerRegistry::instance().extras()) {
        // Checks the folders of the current nodes, so it has to follow applyNodes.
        extras->loadResources(1);
    }
}

void BEBeautyEffectVC::updateComposerNode(int item, float intensity)
{
    if (item == 0) {
        return;
    }
    const auto it = m_items.find(item);
    if (it == m_items.end()) {
        // Logged in base 16 to match the table: 16842752 appears as 0x1010000.
        BELog(QStringLiteral("item 0x%1 is not in the item table").arg(item, 0, 16));
        return;
    }
    effect_kit::EffectHandle* handle = BEControllerRegistry::instance().handle();
    if (!handle) {
        return;
    }
    // insert reports true only for an item that was not active yet, so moving a slider resends no
    // node list. The handle is checked beforehand, so an item is not marked active when there is
    // no handle to receive its node.
    if (m_active.insert(item).second) {
        applyNodes();
    }
    const std::string folder = BEResourceFolders::instance().resourceFolder() + it->second.node;
    handle->updateComposerNode(folder.c_str(), it->second.key.c_str(), intensity);
}

void BEBeautyEffectVC::setFilter(const QString& name)
{
    effect_kit::EffectHandle* handle = BEControllerRegistry::instance().handle();
    if (!handle) {
        return;
    }
    if (name.isEmpty()) {
        handle->setColourFilter("");
        return;
    }
    const std::string folder = BEResourceFolders::instance().filterFolder() + name.toStdString();
    handle->setColourFilter(folder.c_str());
}

void BEBeautyEffectVC::setFilterIntensity(float intensity)
{
    if (effect_kit::EffectHandle* handle = BEControllerRegistry::instance().handle()) {
        handle->setFilterIntensity(intensity);
    }
}

// Writes the same texture name as setRenderCache, so whichever of the two ran last decides the
// background.
void BEBeautyEffectVC::setMattingBk()
{
    effect_kit::EffectHandleExtras* extras = BEControllerRegistry::instance().extras();
    if (!extras) {
        return;
    }
    // With the application folder "/app" this gives
    // "/app/resource/stickers_resource/stickers/matting_bg".
    const std::string sticker = BEResourceFolders::instance().stickerFolder() + kMattingSticker;
    extras->setStickerEffect(sticker.c_str());
    extras->setTextureFile(kBackgroundTexture, (sticker + kMattingPicture).c_str());
}

// Sets the texture only. It shows while the matting sticker is set, which is setMattingBk's part.
bool BEBeautyEffectVC::setRenderCache(const QUrl& url)
{
    if (!url.isLocalFile()) {
        BELog(QStringLiteral("background %1 is not a file URL").arg(url.toDisplayString()));
        return false;
    }
    const QImage picture(url.toLocalFile());
    if (picture.isNull()) {
        BELog(QStringLiteral("background %1 holds no picture").arg(url.toLocalFile()));
        return false;
    }
    effect_kit::EffectHandleExtras* extras = BEControllerRegistry::instance().extras();
    if (!extras) {
        return false;
    }
    // setTexture takes premultiplied RGBA and no row stride. At 4 bytes a pixel, QImage's 32-bit
    // row alignment adds no padding: a row 3 pixels wide is exactly 12 bytes.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return extras->setTexture(kBackgroundTexture, pixels.constBits(), pixels.width(), pixels.height()) ==
           effect_kit::kEffectOk;
}

} // namespace effect_samples
