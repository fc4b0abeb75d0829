#pragma once

// The kit's beauty controller: turns item numbers into composer nodes of the
// registered handle (each item a node folder of the resource folder and a
// feature key), and sets filters, the matting sticker and the background
// texture. The active node set only grows; an item is switched off at
// intensity 0.
//
// Item numbers of effect type 1: 0x1010000 smooth, 0x1020000 whiten,
// 0x1030000 sharp, 0x1040000 clear; 0x2240000, 0x2230000, 0x2250000,
// 0x2150000, 0x2060000, 0x2090000, 0x2020000, 0x2260000, 0x2010000 reshape;
// 0x18000001-0x18000003, 0x18000005, 0x18000006 palette.
//
// Threads: the thread that configures; the handle's own rule holds.

#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <set>
#include <string>

namespace effect_samples {

class BEBeautyEffectVC : public QObject
{
    Q_OBJECT

public:
    struct Item
    {
        std::string node; // relative to the resource folder
        std::string key;
    };

    explicit BEBeautyEffectVC(QObject* parent = nullptr);

    // Builds the item table of the effect type (1 is the kit's only one).
    void setEffectType(int type);
    // Installs every item of the table at intensity 0, switches the handle's
    // effects on and has it load their resources.
    void setDefaultEffects();
    // Item 0 is ignored, as is a number the table lacks (logged).
    void updateComposerNode(int item, float intensity);
    // "" clears the filter.
    void setFilter(const QString& name);
    void setFilterIntensity(float intensity);
    // The matting sticker, with its own picture as the background texture.
    void setMattingBk();
    // The picture of a local file URL as the background texture; false (and
    // one log line) when the URL is not a file URL or the file no picture.
    bool setRenderCache(const QUrl& url);

    const std::map<int, Item>& items() const { return m_items; }

private:
    void applyNodes();

    std::map<int, Item> m_items;
    std::set<int> m_active;
};

} // namespace effect_samples
