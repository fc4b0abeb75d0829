/*
 * Both entry points share one manager, built once by whichever is called first; the thread of that
 * call becomes the one the manager accepts.
 */
#include "QZEmojiManager.h"

#include <mutex>

namespace {

CQZEmojiManager* Manager()
{
    static std::once_flag once;
    static CQZEmojiManager* manager = nullptr;
    std::call_once(once, [] {
        static CQZEmojiManager instance;
        manager = &instance;
    });
    return manager;
}

} // namespace

IQZEmojiManager* EmojiObjManager::s_EmojiManagerInstance()
{
    return Manager();
}

bool EmojiObjManager::s_SetEmojiManagerOwner(com::IUnknown* owner)
{
    return Manager()->SetOwner(owner);
}
