#pragma once

// A new component object of class T held by one counted pointer; null when
// it could not be made or its final construction failed.

#include "com/ComPtr.h"
#include "com/Object.h"

#include <utility>

namespace avrt {

template <class T, class... Args> com::ComPtr<com::ComObject<T>> NewObject(Args&&... args)
{
    com::ComObject<T>* object = nullptr;
    if (com::Failed(com::ComObject<T>::CreateInstance(&object, std::forward<Args>(args)...))) {
        return nullptr;
    }
    return com::ComPtr<com::ComObject<T>>(object);
}

} // namespace avrt
