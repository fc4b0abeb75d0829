#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// The remote feature switches as the class entry uses them. Until the
// switch client exists this stand-in keeps the extra request values and
// answers every lookup with "not ok" on a pool thread, as the real client
// answers a failed request. Its calls are the client's; its name is its
// own, so the switch library can land beside it.
//
// Threads: any thread; the answer arrives on a pool thread.
class FeatureSwitchStandIn
{
public:
    struct SConfigInfo
    {
        bool funcOpen = false;
        QString params;
    };
    using Answer = std::function<void(bool ok, const QMap<QString, SConfigInfo>& map)>;

    static FeatureSwitchStandIn* instance();

    void addPostKeyAndValue(const QString& key, const QVariant& value);
    QVariant PostValue(const QString& key) const;
    void requireConfig(const QStringList& keys, Answer answer);

private:
    FeatureSwitchStandIn() = default;
    mutable QMutex m_lock;
    QMap<QString, QVariant> m_postValues;
};
