/*
 * Hashes with Qt's MD5 and encodes with Qt's Base64; a file is fed to the hash in pieces, so its
 * size does not drive memory use.
 */
#include "common/Digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace setup {

QString CMD5Checksum::GetMD5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString CMD5Checksum::GetMD5OfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[1024];
    qint64 n = 0;
    while ((n = f.read(buffer, sizeof buffer)) > 0) {
        hash.addData(buffer, static_cast<int>(n));
    }
    // A read error gives n = -1 and an empty text, not the digest of the part read.
    return n < 0 ? QString() : QString::fromLatin1(hash.result().toHex());
}

QByteArray CBase64::Encode(const QByteArray& data)
{
    return data.toBase64();
}

} // namespace setup
