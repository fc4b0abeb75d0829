#pragma once

#include "common/QZExport.h"

#include <QString>

// The one masker of secrets in what logs and failure reports carry: the
// values of token, password, ticket, code and signature keys in addresses,
// form bodies and JSON, and whole authorisation and cookie header lines.
// The keys stay, so a log still shows what was sent; an empty value stays
// too, since "token=" tells that none was sent. Public: every deliverable
// that logs an address or a reply masks it with this one list.
class QZ_API RequestLogRedactor
{
public:
    static QString Redact(const QString& text);
    // True for a parameter, member or form-part name whose value is secret.
    static bool IsSecretKey(const QString& name);
    static QString Mask() { return QStringLiteral("***"); }
};
