#include "common/LogDecoder.h"

#include "base/LogRecord.h"

#include <QFile>
#include <cstring>

namespace setup {

bool DecodeRunLog(const QString& path, QVector<DecodedRecord>* records)
{
    QFile f(path);
    if (records == nullptr || !f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = f.readAll();
    int at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < static_cast<int>(avrt::kRecordHeaderBytes)) {
            return false;
        }
        uint32_t words[8] = {};
        std::memcpy(words, bytes.constData() + at, sizeof words);
        const uint32_t length = words[7];
        if (words[0] != avrt::kRecordMark || length > static_cast<uint32_t>(bytes.size() - at - 32) ||
            length % 2 != 0) {
            return false;
        }
        QByteArray text = bytes.mid(at + 32, static_cast<int>(length));
        avrt::ScrambleLogPayload(reinterpret_cast<unsigned char*>(text.data()),
                                 static_cast<size_t>(text.size()), words[3]);
        DecodedRecord r;
        r.kind = words[2];
        r.key = words[3];
        r.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2);
        records->push_back(r);
        at += 32 + static_cast<int>(length);
    }
    return true;
}

} // namespace setup
