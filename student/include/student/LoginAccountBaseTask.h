#pragma once

#include <QString>

// What the main program's sign-in pages ask of a sign-in task; every
// operation does nothing by default. The order of the virtual operations
// is kept: tasks come from libraries opened at run time too.
class LoginAccountBaseTask
{
public:
    virtual ~LoginAccountBaseTask() = default;
    virtual void LoginQZAccount(const QString& /*user*/, const QString& /*password*/) {}
    virtual void LoginQZPhoneNumber(const QString& /*mobile*/, const QString& /*code*/) {}
    virtual void LoginQZGetIdentifyingCode(const QString& /*mobile*/) {}
    virtual void SetCurrentAreaCode(const QString& /*areaCode*/, const QString& /*pattern*/) {}
    virtual bool ReadTokenAndVerify() { return false; }
};
