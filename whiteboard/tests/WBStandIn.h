#pragma once

// What the whiteboard's tests and benches ask of the back-end stand-in and
// of the member programs they start (wb-probe, wb-road-member): a class's
// information as the stand-in gives it, and the environment a member
// program runs in.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QUrl>
#include <QUrlQuery>

namespace wbtest {

// The stand-in's class-information request for lesson id of a style, as
// the account relId (token) asks it; address is the service's own.
inline QNetworkRequest ClassInformationRequest(const QString& address, const QString& id,
                                               const QString& style, quint64 relId, const QString& token)
{
    QUrl url(address);
    url.setQuery(
        QUrlQuery{{"id", id}, {"style", style}, {"relId", QString::number(relId)}, {"token", token}});
    return QNetworkRequest(url);
}

// The "data" of the reply into data; false when no reply came in time.
inline bool ClassInformation(const QNetworkRequest& request, int waitMs, QJsonObject& data)
{
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(request);
    const bool finished = testsupport::WaitFor([reply] { return reply->isFinished(); }, waitMs);
    data =
        QJsonDocument::fromJson(reply->readAll()).object().value("res").toObject().value("data").toObject();
    reply->deleteLater();
    return finished;
}

// A member program's own home and XDG folders under home, the stand-in's
// signalling keys, and the engine without its sandbox.
inline QProcessEnvironment MemberEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVLO_SVC_KEYS", QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    QDir(home).mkpath("run");
    QFile::setPermissions(home + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

} // namespace wbtest
