#pragma once

// The user the classic dialog acts for: the signed-in one, or null before
// a sign-in (the facade's empty record has no id).
//
// Threads: GUI thread.

#include "records/IQZUser.h"
#include "svc/SVCManager.h"

namespace devicesetting {

inline const IQZUser* SignedInUser()
{
    const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
    return user != nullptr && user->GetRelId() != 0 ? user : nullptr;
}

} // namespace devicesetting
