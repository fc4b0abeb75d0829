// The installer's payload reader on a file whose end is the input: a
// trailer it takes lies inside the file, before the trailer itself, and
// encodes back to the same bytes.
#include "common/Payload.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace setup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    PayloadTrailer decoded;
    if (DecodePayloadTrailer(bytes, &decoded) && EncodePayloadTrailer(decoded) != bytes) {
        std::abort();
    }
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return 0;
    }
    file.close();
    PayloadTrailer trailer;
    QString error;
    if (ReadPayloadTrailer(path, &trailer, &error)) {
        const uint64_t trailerBytes = uint64_t(EncodePayloadTrailer(trailer).size());
        if (uint64_t(size) < trailerBytes || trailer.offset > uint64_t(size) - trailerBytes ||
            trailer.size != uint64_t(size) - trailerBytes - trailer.offset) {
            std::abort();
        }
    }
    return 0;
}
