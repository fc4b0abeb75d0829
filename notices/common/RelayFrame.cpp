#include "common/RelayFrame.h"

namespace relay {

QByteArray EncodeMessage(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.endsWith('|')) {
        bytes.chop(1);
    }
    bytes.replace('|', QByteArrayLiteral("\\u007c"));
    bytes.append('|');
    return bytes;
}

bool FrameReader::Append(const QByteArray& bytes, QStringList* out)
{
    int start = 0;
    for (int bar = bytes.indexOf('|'); bar >= 0; bar = bytes.indexOf('|', start)) {
        m_buffer.append(bytes.constData() + start, bar - start);
        if (!m_buffer.isEmpty()) {
            // With its length: the QByteArray form stops at a NUL, which
            // cut a message short (or gave an empty one) unseen.
            out->append(QString::fromUtf8(m_buffer.constData(), m_buffer.size()));
        }
        m_buffer.clear();
        start = bar + 1;
    }
    const int rest = bytes.size() - start;
    if (m_buffer.size() + rest > kMaxPendingBytes) {
        m_buffer.clear();
        return false;
    }
    m_buffer.append(bytes.constData() + start, rest);
    return true;
}

} // namespace relay
