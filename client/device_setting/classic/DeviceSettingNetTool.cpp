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

DeviceSettingNetTool::Frame DeviceSettingNetTool::CheckFrame(const QByteArray& head, qint64 available,
                                                             quint32& length)
{
    if (head.size() < 4 || available < 4) {
        return Frame::Incomplete;
    }
    length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(head.constData()));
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
    return m_process != nullptr ? m_process->processId() : 0;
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
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(
        {QStringLiteral("--reply"), m_reply->fullServerName(), QStringLiteral("--service"), serviceRoot});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    QProcess* process = m_process;
    connect(process, &QProcess::started, this, [process] {
        QZ_LOG_FN("DeviceSettingNetTool::Start", LogLevel::Info,
                  QStringLiteral("network tool started, pid %1").arg(process->processId()));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        // The detecting page's count then ends the measurement.
        QZ_LOG_FN("DeviceSettingNetTool::Start", LogLevel::Warning,
                  QStringLiteral("network tool not started (%1): %2")
                      .arg(m_program.left(256), process->errorString()));
        if (m_process == process) {
            m_process = nullptr;
        }
        process->disconnect(this);
        process->deleteLater();
    });
    m_process->start();
    return true;
}

void DeviceSettingNetTool::Stop()
{
    if (m_reply != nullptr) {
        m_reply->close();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_process == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("1"));
    QProcess* tool = m_process;
    m_process = nullptr;
    // Our own child, ended by its pid; deleted once it has ended.
    ProgramRun::Retire(tool, 0);
    QZ_LOG(LogLevel::Info, QStringLiteral("2"));
}

void DeviceSettingNetTool::OnConnection()
{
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
        OnData(socket);
    }
}

void DeviceSettingNetTool::OnData(QLocalSocket* socket)
{
    quint32 length = 0;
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
