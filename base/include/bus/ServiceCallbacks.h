#pragma once

// What the room service tells of the class's connection: the ping's
// result, the online state and a substitute's notice. The bus's
// IServiceQZCallback signals carry the same arguments, so the room service
// implements this and a receiver on the bus (the decoration runtime) takes
// it as slots of the same signatures: one declaration for both.
//
// Threads: an interface; the implementer says where it is called.

#include "bus/LoginStates.h"
#include "common/QZExport.h"

#include <QString>

class QZ_API IServiceQZCallback
{
public:
    virtual void OnPingTest(bool result) = 0;
    virtual void OnOnlineStateChanged(EOnlineState state) = 0;
    virtual void OnSubstituteNotify(unsigned int number, QString text) = 0;

protected:
    ~IServiceQZCallback() = default;
};
