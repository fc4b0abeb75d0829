#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class QObject;

// The one-to-many wall's client of the character service: one request with
// the address of the settings, and the reply's avatar of the signed-in user
// and character names by user id (the uid without its role byte). The HTTP
// client hands the reply to the asking model's OnNetworkResponse, which
// passes it to Read.
//
// Threads: GUI thread.
class CharacterService1VMv
{
public:
    static constexpr unsigned long kRequest = 215;

    // The request's address; empty (nothing asked) unless all three are set
    // and the host is https.
    static QString Url(const QString& host, const QString& appKey, const QString& token);
    // Asks with the settings' host, application key and token; the address
    // carries the token, so it is never logged.
    static void Request(QObject* receiver);
    // Replaces what an earlier reply gave.
    void Read(int resultCode, const QByteArray& body, quint64 ownUserId);

    qint64 OwnAvatar() const { return m_ownAvatar; }
    const QMap<quint64, QString>& Characters() const { return m_characters; }

private:
    qint64 m_ownAvatar = 0;
    QMap<quint64, QString> m_characters;
};
