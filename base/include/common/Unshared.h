#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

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

// Qt's texts and lists inside a variant copied as above; any other value
// into a variant of its own (a plain value shares nothing; a type of ours
// is copied by its own copy constructor).
inline QVariant Copy(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QVariant();
    case QMetaType::QString:
        return Copy(value.toString());
    case QMetaType::QByteArray:
        return Copy(value.toByteArray());
    case QMetaType::QStringList:
        return Copy(value.toStringList());
    case QMetaType::QVariantList: {
        const QVariantList values = value.toList();
        QVariantList copies;
        copies.reserve(values.size());
        for (const QVariant& v : values) {
            copies.append(Copy(v));
        }
        return copies;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap values = value.toMap();
        QVariantMap copies;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            copies.insert(Copy(it.key()), Copy(it.value()));
        }
        return copies;
    }
    default:
        return QVariant(value.userType(), value.constData());
    }
}

} // namespace unshared
