#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The relay's framing: each message is a UTF-8 text ended by one '|'. A '|'
// inside a message (JSON allows it only inside strings) travels as the JSON
// escape \u007c, so the receiver's parser gives the text back unchanged.
namespace relay {

// Unfinished bytes kept per connection; a peer that sends more without a
// '|' is refused.
constexpr int kMaxPendingBytes = 1024 * 1024;

// The bytes on the wire for one message; a text that ends with '|' already
// keeps that one bar.
QByteArray EncodeMessage(const QString& text);

// Splits what one connection sends into messages.
class FrameReader
{
public:
    // Appends bytes and adds each complete, non-empty message to out, in
    // order. False when the unfinished rest would pass kMaxPendingBytes:
    // the rest is dropped then.
    bool Append(const QByteArray& bytes, QStringList* out);
    int PendingBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

} // namespace relay
