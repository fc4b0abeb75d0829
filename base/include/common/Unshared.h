#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Copies of Qt values that share no data with the originals: for a value
// handed to another thread where Qt lets go of it (a queued call's capture
// freed with Qt's event, a path a QLibrary keeps and frees as it is
// destroyed there). Qt counts its shared data inside Qt, unseen by the
// thread checker, so the last release of a block two threads shared reads
// as a race with the other thread's release before it; a copy of its own
// leaves nothing to order.
namespace unshared {

inline QString Copy(const QString& text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

inline QByteArray Copy(const QByteArray& bytes)
{
    return bytes.isNull() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}

inline QStringList Copy(const QStringList& texts)
{
    QStringList copies;
    copies.reserve(texts.size());
    for (const QString& text : texts) {
        copies.append(Copy(text));
    }
    return copies;
}

} // namespace unshared
