#include "base/RefObject.h"

#include "log/TaskLog.h"

namespace QZ {

void RefObject::AddRef()
{
    const int32_t count = refCount.fetch_add(1) + 1;
    imora::LogDebug("obj %s add ref,ref count %d\n", name, count);
}

void RefObject::Release()
{
    // The decrement's own result decides, so exactly one Release sees 0.
    const int32_t count = refCount.fetch_sub(1) - 1;
    imora::LogDebug("obj %s dec ref,ref count %d\n", name, count);
    if (count == 0 && AllowSelfDelete()) {
        imora::LogDebug("obj %s deleted\n", name);
        delete this;
    }
}

} // namespace QZ
