#pragma once

// The digest and encoding helpers of the setup programs: MD5 as 32
// lower-case hex digits and standard Base64 with "=" padding, no line
// breaks.
//
// Threads: any.

#include <QByteArray>
#include <QString>

namespace setup {

class CMD5Checksum
{
public:
    static QString GetMD5(const QByteArray& data);
    // Empty when the file cannot be read (it is read in 1024-byte pieces).
    static QString GetMD5OfFile(const QString& path);
};

class CBase64
{
public:
    static QByteArray Encode(const QByteArray& data);
};

} // namespace setup
