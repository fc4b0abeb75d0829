#pragma once

// One member of a class for the loopback tests: the class peer program
// (peer/class_peer.cpp) signed in to the back-end stand-in, its requests
// written as JSON lines and the lines it printed kept until a test takes
// them.

#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace svctest {

constexpr int kPeerWaitMs = 10000;

// One member: the peer program, its requests and the lines it printed.
class Peer
{
public:
    // Signs in as uid with the token the stand-in's seed gives it, or with
    // token when one is given (another member's, a made-up one).
    bool Start(const testsupport::BackendProcess& backend, qint64 uid, qint64 classId,
               const QByteArray& token = QByteArray())
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("imora_class_peer"));
        m_process.setArguments({"--port", QString::number(backend.SignallingPort()), "--uid",
                                QString::number(uid), "--class", QString::number(classId)});
        backend.GiveProbeToken(m_process, static_cast<quint64>(uid));
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert("TAVLO_SVC_KEYS",
                   QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
        if (!token.isNull()) {
            env.insert(testsupport::BackendProcess::kProbeTokenVariable, QString::fromUtf8(token));
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this]() { Read(); });
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(kPeerWaitMs)) && Wait("ready");
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!testsupport::Ended(m_process, 3000)) {
                m_process.kill();
                testsupport::Ended(m_process, 30000);
            }
        }
    }

    void Do(const QJsonObject& request)
    {
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }

    // Takes the first line of the event not taken yet that also passes the
    // check.
    bool Wait(const QString& event, QJsonObject* out = nullptr,
              const std::function<bool(const QJsonObject&)>& check = nullptr)
    {
        if (!testsupport::WaitFor([&]() { return Find(event, check) >= 0; }, kPeerWaitMs)) {
            return false;
        }
        const auto at = m_lines.begin() + Find(event, check);
        if (out != nullptr) {
            *out = *at;
        }
        m_lines.erase(at);
        return true;
    }

    bool Saw(const QString& event, const std::function<bool(const QJsonObject&)>& check = nullptr) const
    {
        return Find(event, check) >= 0;
    }

    QString Log() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    long Find(const QString& event, const std::function<bool(const QJsonObject&)>& check) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i]["event"].toString() == event && (!check || check(m_lines[i]))) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    void Read()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            if (line["event"].toString() == "error") {
                ADD_FAILURE() << "peer: " << line["what"].toString().toStdString();
            }
            m_lines.push_back(line);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_lines;
};

} // namespace svctest
