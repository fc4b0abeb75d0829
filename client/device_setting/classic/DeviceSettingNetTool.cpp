/*
 * Runs the measuring tool as a child process and receives its answer over a local socket. Start
 * listens first and then passes the socket's full name on the tool's command line, so the tool can
 * connect as soon as it runs. OnConnection filters connections by user, OnData waits until a whole
 * frame has arrived, and the parsed result leaves through the Answer signal. Process and socket
 * have separate lifetimes: the tool's exit clears only m_run, while the socket listens until Stop.
 */
#include "device_setting/classic/DeviceSettingNetTool.h"

#include "common/PeerUser.h"
#include "log/LogManager.h"
#include "perf_tests/nettool/NetToolAnswer.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QUuid>
#include <QtEndian>

// A frame is a 4-byte big-endian length followed by that many bytes. Head 00 00 00 0A means 10, so
// if the limit allows it, 4 to 13 available bytes are Incomplete and 14 are Complete; a length of
// 0 is Complete at 4. The length argument is left untouched while fewer than 4 bytes are there.
DeviceSettingNetTool::Frame DeviceSettingNetTool::CheckFrame(const QByteArray& head, qint64 available,
                                                             quint32& length)
{
    if (head.size() < 4 || available < 4) {
        return Frame::Incomplete;
    }
    length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(head.constData()));
    // Tested before completeness, so an oversized frame is refused from its head alone instead of
    // being waited for.
    if (length > nettool::kMaxFrameBytes) {
        return Frame::TooLarge;
    }
    return available < qint64(4 + length) ? Frame::Incomplete : Frame::Complete;
}

DeviceSettingNetTool::DeviceSettingNetTool(QString program, qint64 peerUid, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_peerUid(peerUid)
{
}

DeviceSettingNetTool::~DeviceSettingNetTool()
{
    Stop();
}

qint64 DeviceSettingNetTool::Pid() const
{
    return m_run != nullptr ? m_run->Pid() : 0;
}

QString DeviceSettingNetTool::ReplyName() const
{
    return m_reply != nullptr ? m_reply->fullServerName() : QString();
}

bool DeviceSettingNetTool::Start(const QString& serviceRoot)
{
    m_reply = new QLocalServer(this);
    m_reply->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QStringLiteral("qz-nettool-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    if (!m_reply->listen(name)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("network tool answer socket refused: %1").arg(m_reply->errorString()));
        delete m_reply;
        m_reply = nullptr;
        return false;
    }
    connect(m_reply, &QLocalServer::newConnection, this, &DeviceSettingNetTool::OnConnection);
    // A tool that is not there is known at once; any other failure to
    // start comes through errorOccurred.
    if (!QFileInfo(m_program).isExecutable()) {
        // The detecting page's count then ends the measurement.
        QZ_LOG(
            LogLevel::Warning,
            QStringLiteral("network tool not started (%1): not an executable file").arg(m_program.left(256)));
        return true;
    }
    auto* run = new ProgramRun(this);
    // Set before run->Start, so a Finished raised during that call still finds and clears it.
    m_run = run;
    connect(run, &ProgramRun::Started, this, [](qint64 pid) {
        QZ_LOG_FN("DeviceSettingNetTool::Start", LogLevel::Info,
                  QStringLiteral("network tool started, pid %1").arg(pid));
    });
    connect(run, &ProgramRun::Finished, this, [this, run](const ProgramRun::Result& result) {
        if (!result.started) {
            // The detecting page's count then ends the measurement.
            QZ_LOG_FN(
                "DeviceSettingNetTool::Start", LogLevel::Warning,
                QStringLiteral("network tool not started (%1): %2").arg(m_program.left(256), result.error));
        }
        if (m_run == run) {
            m_run = nullptr;
        }
        // Deferred because run is still emitting the signal that called this lambda.
        run->deleteLater();
    });
    ProgramRun::Options options;
    options.channels = QProcess::ForwardedErrorChannel;
    options.outputFile = QProcess::nullDevice();
    // Killed at once by Stop, as our own child.
    options.stopGraceMs = 0;
    run->Start(
        m_program,
        {QStringLiteral("--reply"), m_reply->fullServerName(), QStringLiteral("--service"), serviceRoot},
        options);
    return true;
}

void DeviceSettingNetTool::Stop()
{
    if (m_reply != nullptr) {
        m_reply->close();
        // Deferred since Stop can be reached from an Answer handler, while one of this server's
        // sockets is still delivering its data.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_run == nullptr) {
        return;
    }
    // Our own child, killed without a wait as its run goes.
    delete m_run.data();
    m_run = nullptr;
}

void DeviceSettingNetTool::OnConnection()
{
    // m_reply is tested again each round because OnData can emit Answer, and a handler that calls
    // Stop sets it to null.
    while (m_reply != nullptr && m_reply->hasPendingConnections()) {
        QLocalSocket* socket = m_reply->nextPendingConnection();
        if (!PeerUser::IsUser(socket->socketDescriptor(), m_peerUid)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer from another user refused"));
            ++m_refusedAnswers;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnData(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may raise no further signal, so look at
        // once.
        OnData(socket);
    }
}

void DeviceSettingNetTool::OnData(QLocalSocket* socket)
{
    quint32 length = 0;
    // peek leaves the head in the buffer, so the next readyRead can judge the same frame from its
    // first byte.
    switch (CheckFrame(socket->peek(4), socket->bytesAvailable(), length)) {
    case Frame::Incomplete:
        return;
    case Frame::TooLarge:
        QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer of %1 bytes refused").arg(length));
        socket->abort();
        return;
    case Frame::Complete:
        break;
    }
    socket->read(4);
    const QByteArray body = socket->read(length);
    socket->disconnectFromServer();
    quint32 wParam = 0;
    QByteArray record;
    if (!nettool::ParseAnswer(body, wParam, record)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer is not an answer: ignored"));
        return;
    }
    emit Answer(wParam, record);
}
