#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The object store's V1 header signature:
//   Authorization: OSS <access key id>:<base64(HMAC-SHA1(secret, string to sign))>
// where the string to sign is
//   VERB \n Content-MD5 \n Content-Type \n Date \n
//   <x-oss- headers, names lower-cased, sorted, "name:value\n" each>
//   /bucket/key
namespace OssSignature {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Headers that do not begin with "x-oss-" (in any letter case) are ignored.
QByteArray CanonicalOssHeaders(const HeaderList& headers);
QByteArray StringToSign(const QByteArray& verb, const QByteArray& contentMd5, const QByteArray& contentType,
                        const QByteArray& date, const HeaderList& headers, const QByteArray& resource);
// Base64 of HMAC-SHA1(secret, text).
QByteArray Sign(const QByteArray& secret, const QByteArray& stringToSign);
QByteArray AuthorizationValue(const QByteArray& accessKeyId, const QByteArray& signature);

} // namespace OssSignature
