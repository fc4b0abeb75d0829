#pragma once

// What the whiteboard's tests and benches ask of the back-end stand-in and
// of the member programs they start (wb-probe, wb-road-member): the
// stand-in over TLS on a seed of their own, a class's information as it
// gives it, an engine that trusts its test CA, and the environment a member
// program runs in.
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace wbtest {

// The stand-in over TLS with the project's signalling keys, on its own data
// folder.
inline testsupport::BackendProcess::Options StandInOptions(const QString& dataDir,
                                                           const testsupport::TestCertFiles& certs)
{
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = dataDir;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    return options;
}

// The accounts and courses the stand-in starts from, in its data folder.
inline bool WriteSeed(const QString& dataDir, const QByteArray& seed)
{
    QFile file(QDir(dataDir).filePath("seed.json"));
    return file.open(QIODevice::WriteOnly) && file.write(seed) == seed.size();
}

// The engine of a process whose HOME is home trusts the test CA (the NSS
// database it reads).
inline bool TrustTestCa(const QString& home, const QString& caCert)
{
    const QString db = "sql:" + home + "/.pki/nssdb";
    QDir().mkpath(home + "/.pki/nssdb");
    return QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}) == 0 &&
           QProcess::execute("certutil",
                             {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", caCert}) == 0;
}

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

// The uid a member program's arguments name after "--uid"; 0 for none.
inline quint64 UidOf(const QStringList& args)
{
    const int at = args.indexOf(QStringLiteral("--uid"));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toULongLong() : 0;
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
    testsupport::SetFolderMode(home + "/run", 0700);
    return env;
}

} // namespace wbtest
