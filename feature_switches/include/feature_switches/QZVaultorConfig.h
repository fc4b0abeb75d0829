#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <mutex>

#define QZVAULTOR_API __attribute__((visibility("default")))

// The remote feature switches: asks the configuration service whether named
// features are on for this user and machine. Pairs added here travel with
// every later request ("token", "uid", "cid", "client_type" and
// "app_version" at the top of the body, the others in "device_info").
//
// Threads: any thread may add pairs and ask; answers arrive on the asker's
// (context's) thread, never inside requireConfig, and not at all once
// context is gone.
class QZVAULTOR_API QZVaultorConfig
{
public:
    struct SConfigInfo
    {
        bool isOpen = false;
        QString params;
    };
    using MapCallback = std::function<void(bool ok, const QMap<QString, SConfigInfo>& map)>;
    using TextCallback = std::function<void(bool ok, const QString& text)>;

    static QZVaultorConfig& instance();

    void addPostKeyAndValue(const QString& key, const QVariant& value);
    void requireConfig(QObject* context, const QStringList& keys, MapCallback callback);
    void requireConfig(QObject* context, const QStringList& keys, TextCallback callback);

    // The body a request for keys carries now.
    QByteArray PostBodyFor(const QStringList& keys);

    QZVaultorConfig(const QZVaultorConfig&) = delete;
    QZVaultorConfig& operator=(const QZVaultorConfig&) = delete;

private:
    QZVaultorConfig();
    ~QZVaultorConfig() = default;

    QByteArray assemblePostData(const QStringList& keys);
    QString getUrl() const;
    // The signed-in user of the moment: a sign-in as another user changes
    // whose switches are asked for.
    void RefreshUser();

    mutable std::mutex m_lock;
    QMap<QString, QVariant> m_pairs;
    QStringList m_topKeys;
};
