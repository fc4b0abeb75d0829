#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

// The short-lived token that proves a caller to blobsender: the lower-case
// hexadecimal MD5 of "google_storage_<seconds>_<salt>". The client and
// blobsender both include this header, so they always share the salt.
//
// Threads: any.
namespace uploader {

inline constexpr const char kUploadTokenSalt[] = "6f1c0e9a4b2d87f35a0c1e6d9b7f2a48";
// How far the caller's seconds may be from blobsender's own clock.
inline constexpr qint64 kTokenSkewSec = 60;

inline QString UploadToken(qint64 seconds)
{
    const QByteArray text = QByteArrayLiteral("google_storage_") + QByteArray::number(seconds) + '_' +
                            QByteArray(kUploadTokenSalt);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

} // namespace uploader
