#pragma once

#include "common/QZExport.h"

#include <QString>

// The Qt face of the one secret masker (redact/SecretText.h): the values of
// token, password, ticket, code and signature keys in addresses, form
// bodies, JSON and key=value text, and the rest of authorisation and cookie
// header lines. The keys stay, so a log still shows what was sent; an empty
// value stays too, since "token=" tells that none was sent. Every log
// writer runs its lines through the same masker, so a line logged without
// it is masked all the same; callers use this where a text leaves for
// somewhere other than a log (a failure report, a page).
class QZ_API RequestLogRedactor
{
public:
    static QString Redact(const QString& text);
    // True for a parameter, member or form-part name whose value is secret.
    static bool IsSecretKey(const QString& name);
    static QString Mask();
};
