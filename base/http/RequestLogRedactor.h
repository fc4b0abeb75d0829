#pragma once

#include <QString>

// Masks secrets in the texts that request logs and failure reports carry:
// the values of token, password and temporary-credential parameters in URLs
// and form bodies, of such members in JSON, and of authorisation and cookie
// header lines. The keys stay, so a log still shows what was sent.
class RequestLogRedactor
{
public:
    static QString Redact(const QString& text);
    // True for a parameter, member or form-part name whose value is secret.
    static bool IsSecretKey(const QString& name);
    static QString Mask() { return QStringLiteral("***"); }
};
