#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

// The short-lived token that proves a caller to blobsender: the lower-case
// hexadecimal MD5 of "<prefix><seconds>_<salt>". The client and blobsender
// both include this header, so they always share the prefix and the salt;
// a deployment sets both as build settings (uploader/CMakeLists.txt).
//
// Threads: any.
#ifndef TAVLO_UPLOAD_TOKEN_PREFIX
#define TAVLO_UPLOAD_TOKEN_PREFIX "google_storage_"
#endif
#ifndef TAVLO_UPLOAD_TOKEN_SALT
#define TAVLO_UPLOAD_TOKEN_SALT "6f1c0e9a4b2d87f35a0c1e6d9b7f2a48"
#endif

namespace uploader {

inline constexpr const char kUploadTokenPrefix[] = TAVLO_UPLOAD_TOKEN_PREFIX;
inline constexpr const char kUploadTokenSalt[] = TAVLO_UPLOAD_TOKEN_SALT;
static_assert(sizeof(kUploadTokenPrefix) == 16 && kUploadTokenPrefix[14] == '_',
              "the token prefix is 15 characters ending in an underscore");
static_assert(sizeof(kUploadTokenSalt) == 33, "the token salt is 32 hexadecimal digits");
// How far the caller's seconds may be from blobsender's own clock.
inline constexpr qint64 kTokenSkewSec = 60;

inline QString UploadToken(qint64 seconds)
{
    const QByteArray text =
        QByteArray(kUploadTokenPrefix) + QByteArray::number(seconds) + '_' + QByteArray(kUploadTokenSalt);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

} // namespace uploader
