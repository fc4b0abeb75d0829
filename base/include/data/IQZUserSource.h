#pragma once

#include "common/QZExport.h"

#include <QtGlobal>

class IQZUser;

// What the configuration, URL and data code needs of the signalling façade:
// the signed-in user. The façade registers itself with
// DataProvider::SetUserSource at start-up; until then there is no user.
class QZ_API IQZUserSource
{
public:
    virtual ~IQZUserSource() = default;
    // The signed-in user's id without the role byte; 0 before sign-in.
    virtual quint64 GetCurrentUserID() const = 0;
    // The signed-in user record, owned by the façade; null while there is none.
    virtual const IQZUser* GetQZUser() const = 0;
};
