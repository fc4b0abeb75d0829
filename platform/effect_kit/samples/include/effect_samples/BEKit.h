#pragma once

// The effect kit's sample classes, the part a host links: the kit's library
// calls as one table (the linked libEffectManager unless a host sets
// another), the holder of the process's effect manager, the record of
// resource folders, the controller registry and the kit's log sink.
//
// Threads: the holder and the registry lock; the folder record is written
// once before use.

#include "effect_kit/EffectManager.h"

#include <QString>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QObject;

namespace effect_samples {

struct BEEffectKit
{
    effect_kit::EffectManager* (*create)();
    void (*destroy)(effect_kit::EffectManager*);
    effect_kit::EffectHandleExtras* (*extras)(effect_kit::EffectHandle*);
};

// libEffectManager's own functions.
const BEEffectKit& BELinkedKit();

// Where the sample classes' lines go (standard error until a host sets one).
void BESetLogSink(std::function<void(const QString&)> sink);
void BELog(const QString& text);

// The process's effect manager: made on the first call, destroyed at exit.
class BEEffectManagerHolder
{
public:
    static BEEffectManagerHolder& instance();
    // Null when the kit made none.
    effect_kit::EffectManager* manager();
    const BEEffectKit& kit() const { return m_kit; }
    // A host's own kit; the manager of the previous one is destroyed.
    void useKit(const BEEffectKit& kit);

    ~BEEffectManagerHolder();

private:
    BEEffectManagerHolder();
    std::mutex m_lock;
    BEEffectKit m_kit;
    effect_kit::EffectManager* m_manager = nullptr;
};

// The resource folders under an application folder (ends with "/").
class BEResourceFolders
{
public:
    static BEResourceFolders& instance();
    void setApplicationFolder(const std::string& folder);
    std::string resourceFolder() const { return m_resource; }
    std::string modelFolder() const { return m_resource + "model/"; }
    std::string filterFolder() const { return m_resource + "Filter/"; }
    std::string faceCacheFolder() const { return m_resource + "faceCache/"; }
    std::string stickerFolder() const { return m_resource + "stickers_resource/"; }
    std::string makeupFolder() const { return m_resource + "ComposeMakeup/"; }

private:
    std::string m_resource;
};

// The handle the controllers work on, and the controllers that a host
// registered.
class BEControllerRegistry
{
public:
    static BEControllerRegistry& instance();
    void setHandle(effect_kit::EffectHandle* handle, effect_kit::EffectHandleExtras* extras);
    effect_kit::EffectHandle* handle() const;
    effect_kit::EffectHandleExtras* extras() const;
    void addController(QObject* controller);
    void removeController(QObject* controller);
    bool holds(QObject* controller) const;

private:
    mutable std::mutex m_lock;
    effect_kit::EffectHandle* m_handle = nullptr;
    effect_kit::EffectHandleExtras* m_extras = nullptr;
    std::vector<QObject*> m_controllers;
};

} // namespace effect_samples
