#include "http/OssSignature.h"

#include "utils/LateCrypto.h"
#include "utils/OpenSslThreadEnd.h"

#include <map>

namespace OssSignature {

QByteArray CanonicalOssHeaders(const HeaderList& headers)
{
    std::map<QByteArray, QByteArray> sorted;
    for (const auto& h : headers) {
        const QByteArray name = h.first.trimmed().toLower();
        if (name.startsWith("x-oss-")) {
            sorted[name] = h.second.trimmed();
        }
    }
    QByteArray out;
    for (const auto& [name, value] : sorted) {
        out += name + ':' + value + '\n';
    }
    return out;
}

QByteArray StringToSign(const QByteArray& verb, const QByteArray& contentMd5, const QByteArray& contentType,
                        const QByteArray& date, const HeaderList& headers, const QByteArray& resource)
{
    return verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + CanonicalOssHeaders(headers) +
           resource;
}

QByteArray Sign(const QByteArray& secret, const QByteArray& stringToSign)
{
    openssl_threads::FreeStateWhenThreadEnds();
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), secret.constData(), secret.size(),
              reinterpret_cast<const unsigned char*>(stringToSign.constData()), size_t(stringToSign.size()),
              digest, &length)) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toBase64();
}

QByteArray AuthorizationValue(const QByteArray& accessKeyId, const QByteArray& signature)
{
    return "OSS " + accessKeyId + ':' + signature;
}

} // namespace OssSignature
