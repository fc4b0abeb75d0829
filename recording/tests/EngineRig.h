/*
 * Helpers for the engine tests: a temporary folder and server name of their own, short builders
 * for messages and engine parameters, and an observer that records what the engine reports. A test
 * isolates its segments first, as the folder is passed on through the environment.
 */
#pragma once

#include "ipc/IPCMessageEngineSocketImpl.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QUuid>
#include <mutex>
#include <vector>

namespace rig {

// Segment keys live under the temporary folder: each test process gets its
// own, so parallel tests never share a segment. Children inherit it.
inline void IsolateSegments()
{
    const QString dir = testsupport::TempHome() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    qputenv("TMPDIR", dir.toLocal8Bit());
}

inline QString UniqueServer()
{
    // Id128 gives 32 hex digits without braces or dashes. The first 12 come before the UUID's
    // fixed version digit, so all of them are random.
    return QStringLiteral("ipc-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

struct Received
{
    int type = 0;
    QString data;
    qint64 atMs = 0;
};

// Records what an engine delivers, with the arrival time.
class Observer : public IIPCMessageObserver
{
public:
    Observer() { m_clock.start(); }
    void onEngineError(int code, const std::string&) override { errors.push_back(code); }
    void onReceiveMessage(std::shared_ptr<IIPCMessage> message) override
    {
        // The time counts from this observer's construction, not from the engine's start, so
        // compare times of one observer only.
        messages.push_back({message->getType(), message->getData(), m_clock.elapsed()});
    }
    void onConnectStateChange(int state) override { states.push_back(state); }

    // Messages of one type, in order.
    std::vector<Received> ofType(int type) const
    {
        // The result is a copy, so it stays as it is when more messages arrive.
        std::vector<Received> out;
        for (const Received& r : messages) {
            if (r.type == type) {
                out.push_back(r);
            }
        }
        return out;
    }

    std::vector<Received> messages;
    std::vector<int> states;
    std::vector<int> errors;

private:
    QElapsedTimer m_clock;
};

inline std::shared_ptr<IIPCMessage> Message(int type, const QString& data, int cacheType = 0)
{
    auto message = IIPCMessage::create();
    message->setType(type);
    message->setData(data);
    message->setCacheType(cacheType);
    return message;
}

// The test peer passes 1 as procType for the work role. An empty exe leaves work_exe_name empty.
inline std::shared_ptr<IPCMsgEngineParam> Param(int procType, const QString& server,
                                                const QString& exe = QString())
{
    auto param = std::make_shared<IPCMsgEngineParam>();
    param->proc_type = procType;
    param->server_unique_id = server.toStdString();
    param->work_exe_name = exe.toStdString();
    return param;
}

} // namespace rig
