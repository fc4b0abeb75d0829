#include "http/RequestLogRedactor.h"

#include "redact/SecretText.h"

#include <string>

QString RequestLogRedactor::Redact(const QString& text)
{
    std::u16string masked(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    if (!redact::MaskInPlace(masked)) {
        return text;
    }
    return QString::fromUtf16(masked.data(), int(masked.size()));
}

bool RequestLogRedactor::IsSecretKey(const QString& name)
{
    return redact::IsSecretKey(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()), size_t(name.size())));
}

QString RequestLogRedactor::Mask()
{
    return QString::fromLatin1(redact::kMask.data(), int(redact::kMask.size()));
}
