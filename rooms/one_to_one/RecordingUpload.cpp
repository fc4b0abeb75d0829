#include "RecordingUpload.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "uploader/UploadToken.h"
#include "utils/ProgramRun.h"
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int kReportUpload = 78;
const char* const kPresignedPath = "prs/api/zod/cloud/storage/presigned_url";

const QString kStartFn = QStringLiteral("VideoPreviewWidget::UploadVideoInternal");
const QString kAddressFn = QStringLiteral("VideoPreviewWidget::PresignedServiceAddress");
const QString kOutputFn = QStringLiteral("VideoPreviewWidget::OnUploadOutput");
const QString kLinesFn = QStringLiteral("VideoPreviewWidget::HandleOutputLines");
const QString kFinishedFn = QStringLiteral("VideoPreviewWidget::OnUploadFinished");

} // namespace

RecordingUpload::RecordingUpload(QObject* parent) : QObject(parent) {}

QString RecordingUpload::MakeUploadToken(qint64 seconds)
{
    return uploader::UploadToken(seconds);
}

void RecordingUpload::PostAiTrainAction(AiTrainAction action)
{
    DataProvider::GetInstance()->UploadAiTrainActionData(action, QJsonObject());
}

void RecordingUpload::ReportUploaded(const QString& address)
{
    DataProvider* data = DataProvider::GetInstance();
    data->ReportSvcInfo(kReportUpload, 0, address);
    data->SetEndRecordTime();
    data->UploadAiTrainVideoUrl(address);
    PostAiTrainAction(kActionVideoReported);
}

void RecordingUpload::ReportFailed(const QString& fullOutput)
{
    DataProvider::GetInstance()->ReportSvcInfo(kReportUpload, 1, fullOutput);
    PostAiTrainAction(kActionUploadFailed);
}

QString RecordingUpload::PresignedServiceAddress()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        QZ_LOG_FN(kAddressFn, LogLevel::Warning, QStringLiteral("no signed-in user: no upload address"));
        return QString();
    }
    const QString gateway = DataProvider::GetInstance()->GetIgatewayHost();
    QString base;
    if (QUrl(gateway).host().isEmpty()) {
        IniManager::GetCommonConfigIniValue(QStringLiteral("/UPLOAD/PresignedUrlService"), QString(), base);
        base = base.trimmed();
    } else {
        base = gateway + QLatin1String(kPresignedPath);
    }
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return base + QStringLiteral("?client_type=pc") + QStringLiteral("&timestamp=") +
           QString::number(TimeUtils::GetInstance()->GetCurrentCRTSecond()) + QStringLiteral("&relId=") +
           QString::number(user->GetRelId()) + QStringLiteral("&type=") + value(user->GetType()) +
           QStringLiteral("&appkey=qz") + QStringLiteral("&token=") + value(user->GetChatToken()) +
           QStringLiteral("&ssoToken=") + value(user->GetSsoToken());
}

void RecordingUpload::Start(const QString& videoPath)
{
    QZ_LOG_FN(kStartFn, LogLevel::Plain, QStringLiteral("videoPath:%1").arg(videoPath));
    // blobsender checks the seconds against its own clock, not the server's.
    const qint64 ts = QDateTime::currentSecsSinceEpoch();
    const QString token = MakeUploadToken(ts);
    QZ_LOG_FN(
        kStartFn, LogLevel::Plain,
        QStringLiteral("remoteObject:%1").arg(QStringLiteral("video/") + QFileInfo(videoPath).fileName()));
    QZ_LOG_FN(kStartFn, LogLevel::Plain, QStringLiteral("timestamp:%1").arg(ts));
    const QString uploaderPath = AppPaths::ProgramDir() + QStringLiteral("/blobsender");
    QZ_LOG_FN(kStartFn, LogLevel::Plain, QStringLiteral("uploaderPath:%1").arg(uploaderPath));
    PostAiTrainAction(kActionUploadStarted);

    emit starting();
    // Not this object's child: the upload runs on when the view that asked
    // for it goes, and the run goes once the program has ended.
    auto* run = new ProgramRun();
    m_run = run;
    connect(run, &ProgramRun::Finished, run, &QObject::deleteLater);
    connect(run, &ProgramRun::Output, this, &RecordingUpload::OnOutput);
    connect(run, &ProgramRun::Finished, this, [this](const ProgramRun::Result& result) {
        m_run = nullptr;
        if (!result.errors.isEmpty()) {
            const QString text = BlobsenderOutput::Masked(QString::fromUtf8(result.errors));
            QZ_LOG_FN(kStartFn, LogLevel::Plain, QStringLiteral("readyReadStandardError:%1").arg(text));
            DataProvider::GetInstance()->ReportSvcInfo(kReportUpload, 1, text);
        }
        if (!result.started || result.crashed) {
            const QProcess::ProcessError error = result.started ? QProcess::Crashed : QProcess::FailedToStart;
            QZ_LOG_FN(kStartFn, LogLevel::Plain,
                      QStringLiteral("errorOccurred :%1").arg(static_cast<int>(error)));
            DataProvider::GetInstance()->ReportSvcInfo(kReportUpload, 1,
                                                       QString::number(static_cast<int>(error)));
        }
        if (!result.started) {
            QZ_LOG_FN(kStartFn, LogLevel::Info,
                      QStringLiteral("[VideoPreviewWidget] the uploader did not start"));
            // A program that never ran has nothing more to say.
            emit startFailed();
            return;
        }
        OnFinished(result);
    });

    // The address carries the user's tokens: it goes on standard input,
    // once the program runs.
    const QString address = PresignedServiceAddress();
    const QStringList arguments{videoPath, QString::number(ts), token, QStringLiteral("-")};
    run->Write(address.toUtf8() + '\n');
    run->CloseInput();
    ProgramRun::Options options;
    options.stream = true;
    run->Start(uploaderPath, arguments, options);
}

void RecordingUpload::OnOutput(const QByteArray& chunk)
{
    QZ_LOG_FN(
        kOutputFn, LogLevel::Plain,
        QStringLiteral("readyReadStandardOutput:%1").arg(BlobsenderOutput::Masked(QString::fromUtf8(chunk))));
    HandleOutputLines(m_output.Feed(chunk));
}

void RecordingUpload::HandleOutputLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString masked = BlobsenderOutput::Masked(line);
        QZ_LOG_FN(kLinesFn, LogLevel::Plain, QStringLiteral("line:%1").arg(masked));
        int percent = 0;
        if (BlobsenderOutput::ParseProgress(line, &percent)) {
            emit progress(percent);
        } else if (BlobsenderOutput::IsErrorLine(line)) {
            DataProvider::GetInstance()->ReportSvcInfo(kReportUpload, 1, masked);
        }
    }
}

void RecordingUpload::OnFinished(const ProgramRun::Result& result)
{
    const bool normalExit = !result.crashed;
    const int exitCode = result.exitCode;
    // What arrived with the end, and a last line without its line feed.
    HandleOutputLines(m_output.Feed(result.output));
    HandleOutputLines(m_output.Finish());
    const QString fullOutput = BlobsenderOutput::Masked(m_output.Text());
    QZ_LOG_FN(kFinishedFn, LogLevel::Plain,
              QStringLiteral("[VideoPreviewWidget] Process finished with exit code:%1").arg(exitCode));
    QZ_LOG_FN(kFinishedFn, LogLevel::Plain,
              QStringLiteral("[VideoPreviewWidget] Full output:%1").arg(fullOutput));
    const bool succeeded = m_output.Succeeded(exitCode, normalExit);
    emit finished(succeeded, succeeded ? m_output.Address() : QString(), fullOutput);
}
