/*
 * Holds the state the sample classes share across the process: the log sink, the effect manager,
 * the resource folder and the registered handle. The holder makes its manager through a table of
 * kit functions, which a host can swap with useKit. The registry only stores pointers and owns
 * neither the handle nor the controllers.
 */
#include "effect_samples/BEKit.h"

#include <QObject>
#include <algorithm>
#include <cstdio>

namespace effect_samples {
namespace {

std::mutex g_sinkLock;
std::function<void(const QString&)> g_sink;

} // namespace

const BEEffectKit& BELinkedKit()
{
    static const BEEffectKit kit{&createEffectManager, &destroyEffectManager, &effectHandleExtras};
    return kit;
}

void BESetLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sink = std::move(sink);
}

void BELog(const QString& text)
{
    // The sink is copied under the lock and called outside it, so a sink may itself call BELog or
    // BESetLogSink without deadlock. A replaced sink can still receive a line that was already
    // under way.
    std::function<void(const QString&)> sink;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        sink = g_sink;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "effect kit: %s\n", qPrintable(text));
    }
}

// Unlike the two singletons below, this one is a plain static, so its destructor runs at exit and
// destroys the manager.
BEEffectManagerHolder& BEEffectManagerHolder::instance()
{
    static BEEffectManagerHolder holder;
    return holder;
}

BEEffectManagerHolder::BEEffectManagerHolder() : m_kit(BELinkedKit()) {}

BEEffectManagerHolder::~BEEffectManagerHolder()
{
    if (m_manager && m_kit.destroy) {
        m_kit.destroy(m_manager);
    }
}

// The lock keeps two first callers from making two managers. After a failed create the pointer
// stays null, so the next call tries again.
effect_kit::EffectManager* BEEffectManagerHolder::manager()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_manager && m_kit.create) {
        m_manager = m_kit.create();
        if (m_manager) {
            m_manager->prepare();
        } else {
            BELog(QStringLiteral("the effect kit made no effect manager"));
        }
    }
    return m_manager;
}

// The old manager is destroyed through the old table, before m_kit changes, as it belongs to the
// kit that made it. Pointers obtained from manager() earlier are invalid afterwards; the next
// manager() call creates one from the new kit.
void BEEffectManagerHolder::useKit(const BEEffectKit& kit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_manager && m_kit.destroy) {
        m_manager->tearDown();
        m_kit.destroy(m_manager);
    }
    m_manager = nullptr;
    m_kit = kit;
}

BEResourceFolders& BEResourceFolders::instance()
{
    // Never destroyed: hosts' objects may still reach it at exit.
    static BEResourceFolders* folders = new BEResourceFolders;
    return *folders;
}

// "/app" and "/app/" both give "/app/resource/".
void BEResourceFolders::setApplicationFolder(const std::string& folder)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    m_resource = base + "resource/";
}

BEControllerRegistry& BEControllerRegistry::instance()
{
    // Never destroyed: hosts' objects may still reach it at exit.
    static BEControllerRegistry* registry = new BEControllerRegistry;
    return *registry;
}

// Both pointers change under one lock; pass null for both before the handle is released, since
// controllers fetch them at each use.
void BEControllerRegistry::setHandle(effect_kit::EffectHandle* handle, effect_kit::EffectHandleExtras* extras)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handle = handle;
    m_extras = extras;
}

effect_kit::EffectHandle* BEControllerRegistry::handle() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handle;
}

effect_kit::EffectHandleExtras* BEControllerRegistry::extras() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_extras;
}

void BEControllerRegistry::addController(QObject* controller)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (controller &&
        std::find(m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end()) {
        m_controllers.push_back(controller);
    }
}

void BEControllerRegistry::removeController(QObject* controller)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_controllers.erase(std::remove(m_controllers.begin(), m_controllers.end(), controller),
                        m_controllers.end());
}

// Compares addresses without dereferencing them, so it can be asked about an object that may be
// gone.
bool BEControllerRegistry::holds(QObject* controller) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_controllers.begin(), m_controllers.end(), controller) != m_controllers.end();
}

} // namespace effect_samples
