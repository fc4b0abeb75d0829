#include "MainFrameSpeechGrading.h"

#include "TeacherPageLoad.h"
#include "avrtstrell/AVRTStrell.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include "json/JsonHelper.h"
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLibrary>
#include <QPointer>

namespace {

bool ParseContent(const QString& content, QJsonObject& out)
{
    return JsonHelper::ParseJson(content.toUtf8(), out);
}

} // namespace

MainFrameSpeechGrading::MainFrameSpeechGrading(const QString& url, QWidget* parent)
    : QWidget(parent), url_(url)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    cef_ = new QZCefQt(this);
    connect(cef_, &QZCefQt::OnJsCallCPlus, this, &MainFrameSpeechGrading::OnJSCallCPlusPlusSlot);
    connect(cef_, &QZCefQt::OnLoadEnd, this, &MainFrameSpeechGrading::OnLoadEndSlot);
    connect(cef_, &QZCefQt::OnLoadError, this, &MainFrameSpeechGrading::OnLoadErrorSlot);
    connect(cef_, &QZCefQt::OnBrowserCloseComplete, this, [this]() {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::OnBrowserCloseComplete"), LogLevel::Info,
                  QStringLiteral("OnBrowserCloseComplete"));
        emit QuitMainFrameSpeechGradingWidget();
    });
    if (!url_.isEmpty()) {
        is_loading_ = true;
        cef_->CreateBrowser(url_, QStringLiteral("RUDIDADO"), false);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cef_);
}

MainFrameSpeechGrading::~MainFrameSpeechGrading()
{
    // The engine holds callbacks into this page: it goes first.
    ReleaseAsrEngine();
}

void MainFrameSpeechGrading::InitAsrEngine()
{
    if (asr_library_ != nullptr && asr_library_->isLoaded()) {
        return;
    }
    const QString path = AVRTStrellPath();
    delete asr_library_;
    asr_library_ = new QLibrary(path);
    if (!QLibrary::isLibrary(path)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("QLibrary::isLibrary false"));
    }
    if (!asr_library_->load()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("load fail"));
    }
    if (!asr_library_->isLoaded()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("isLoaded fail"));
    }
    auto create = reinterpret_cast<CreateAsrEngineFn>(asr_library_->resolve("CreateAsrEngine"));
    if (create == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CreateAsrEngine null"));
        return;
    }
    asr_engine_ = create(8, 43731066, 0, 0, 10, 2, this);
}

void MainFrameSpeechGrading::ReleaseAsrEngine()
{
    if (asr_library_ == nullptr) {
        return;
    }
    auto destroy = reinterpret_cast<DestroyAsrEngineFn>(asr_library_->resolve("DestroyAsrEngine"));
    if (destroy != nullptr) {
        destroy(asr_engine_);
    }
    asr_engine_ = nullptr;
    asr_library_->unload();
    delete asr_library_;
    asr_library_ = nullptr;
}

void MainFrameSpeechGrading::ReloadPage(bool ignoreCache)
{
    if (cef_ != nullptr) {
        is_loading_ = true;
        cef_->Reload(ignoreCache);
    }
}

void MainFrameSpeechGrading::Telemetry(int action, const QString& reserved)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr) {
        SVCManager::GetInstance()->InsertLog(9028, action, user->GetUID(), 0, 0, 0, 0, 0, reserved);
    }
}

void MainFrameSpeechGrading::SendNotice(const QString& type, const QString& json)
{
    cef_->CallJs(type, json);
    emit PageNoticeSent(type, json);
}

void MainFrameSpeechGrading::OnJSCallCPlusPlusSlot(QString /*url*/, QString id, QString content)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("id=%1;content=%2").arg(id, content));
    if (!last_call_id_.isEmpty() && last_call_id_ == id) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now > 0 && last_call_time_ > 0 && now - last_call_time_ < kDebounceMs) {
            QZ_LOG(LogLevel::Info, QStringLiteral("more call"));
            return;
        }
    }
    last_call_time_ = QDateTime::currentMSecsSinceEpoch();
    last_call_id_ = id;
    Telemetry(0, QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                             {QStringLiteral("content"), content}})
                                       .toJson(QJsonDocument::Indented)));
    if (id == QLatin1String("h5_native_close_answer_page")) {
        emit emitSetOutclassSpeechgrading(false);
        close();
    } else if (id == QLatin1String("h5_native_play_audio")) {
        PlayAudio(content);
    } else if (id == QLatin1String("h5_native_stop_audio")) {
        StopPlayAudio();
    } else if (id == QLatin1String("h5_native_play_recording")) {
        PlayRecord(content);
    } else if (id == QLatin1String("h5_native_record_audio")) {
        RecordAnswerAudio(content);
    } else if (id == QLatin1String("h5_native_stop_record_audio")) {
        StopRecord(content);
    } else if (id == QLatin1String("h5_native_open_answer_result_page") ||
               id == QLatin1String("h5_native_open_answer_page")) {
        OpenAnswerPage(content);
    } else if (id == QLatin1String("courseSchedule") || id == QLatin1String("mainInterface")) {
        close();
    }
}

void MainFrameSpeechGrading::PlayAudio(const QString& content)
{
    QJsonObject object;
    if (!ParseContent(content, object)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("play audio error json %1").arg(content));
        return;
    }
    QString url;
    if (!JsonHelper::GetValue(object, QStringLiteral("url"), url)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("play audio error json url %1").arg(content));
        return;
    }
    StartPlayRomoteFile(url);
}

QString MainFrameSpeechGrading::AudioFilePath(const QString& folder, const QString& url)
{
    QString name;
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        name = url.mid(slash + 1);
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("asr.mp3");
    }
    return folder + QLatin1Char('/') + name;
}

void MainFrameSpeechGrading::StartPlayRomoteFile(const QString& url)
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    folder += QStringLiteral("/Cache/temp");
    QDir().mkpath(folder);
    const QString path = AudioFilePath(folder, url);
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    playing_audio_paths_.insert(path, url);
    QZ_LOG(LogLevel::Plain, QStringLiteral("audio_url:%1,audio_file_path_name:%2").arg(url, path));
    DownloadManager::GetInstance()->DownloadToFile(url, path, -1, REQUEST_ID_DOWNLOAD_ASR_RES, this,
                                                   QVariant(QStringLiteral("teacher speech grading audio")),
                                                   false);
}

void MainFrameSpeechGrading::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                                QVariant /*var_task_data*/)
{
    if (ul_task_id != REQUEST_ID_DOWNLOAD_ASR_RES) {
        return;
    }
    if (!res) {
        QZ_LOG(LogLevel::Info, QStringLiteral("REQUEST_ID_DOWNLOAD_ASR_RES error"));
        return;
    }
    if (qs_path.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("REQUEST_ID_DOWNLOAD_ASR_RES empty qs_path %1").arg(qs_path));
        return;
    }
    StartPlayLocalAudio(1, qs_path);
}

void MainFrameSpeechGrading::StartPlayLocalAudio(int kind, const QString& path)
{
    if (asr_engine_ == nullptr) {
        return;
    }
    QPointer<MainFrameSpeechGrading> self(this);
    asr_engine_->StartPlayWav(path, [self, kind, path]() {
        if (self) {
            self->OnPlayWavFinishedCallback(kind, path);
        }
    });
}

void MainFrameSpeechGrading::StopPlayAudio()
{
    playing_audio_paths_.clear();
    if (asr_engine_ != nullptr) {
        asr_engine_->StopPlayWav();
    }
}

void MainFrameSpeechGrading::RecordAnswerAudio(const QString& content)
{
    QJsonObject object;
    ParseContent(content, object);
    QString id;
    QString text;
    if (!JsonHelper::GetValue(object, QStringLiteral("id"), id) ||
        !JsonHelper::GetValue(object, QStringLiteral("text"), text) || asr_engine_ == nullptr) {
        return;
    }
    QPointer<MainFrameSpeechGrading> self(this);
    asr_engine_->StartSpeechGrading(id, text, [self](int code, QString result) {
        if (self) {
            self->OnFinishedSpeechGradingCallback(code, result);
        }
    });
}

void MainFrameSpeechGrading::StopRecord(const QString& content)
{
    QJsonObject object;
    if (!ParseContent(content, object)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("StopRecord error josn [%1]").arg(content));
        return;
    }
    QString id;
    if (!JsonHelper::GetValue(object, QStringLiteral("id"), id)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("StopRecord error josn id [%1]").arg(content));
        return;
    }
    if (asr_engine_ != nullptr) {
        asr_engine_->StopSpeechGrading(id);
    }
}

void MainFrameSpeechGrading::PlayRecord(const QString& content)
{
    QJsonObject object;
    if (!ParseContent(content, object)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PlayRecord error josn [%1]").arg(content));
        return;
    }
    QString id;
    if (!JsonHelper::GetValue(object, QStringLiteral("id"), id)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PlayRecord error josn id [%1]").arg(content));
        return;
    }
    const auto found = record_results_.constFind(id);
    if (found == record_results_.constEnd()) {
        return;
    }
    const QString file = found.value();
    StartPlayLocalAudio(2, file);
    playing_audio_paths_.insert(file, id);
}

void MainFrameSpeechGrading::OpenAnswerPage(const QString& content)
{
    const char* m = "OpenAnswerPage";
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
              QStringLiteral("1"));
    InitAsrEngine();
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
              QStringLiteral("2"));
    QJsonObject object;
    if (ParseContent(content, object)) {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("3"));
        QString url;
        if (JsonHelper::GetValue(object, QStringLiteral("url"), url) && cef_ != nullptr) {
            QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                      QStringLiteral("4"));
            is_loading_ = true;
            cef_->LoadUrl(url, true);
            QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                      QStringLiteral("5"));
        }
    }
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
              QStringLiteral("6"));
}

void MainFrameSpeechGrading::OnFinishedSpeechGradingCallback(int /*code*/, const QString& result)
{
    const char* m = "OnFinishedSpeechGradingCallback";
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Plain,
              QStringLiteral("OnFinishedSpeechGradingSlot [%1]").arg(result));
    Telemetry(1, result);
    QJsonObject report;
    if (result.isEmpty() || !ParseContent(result, report)) {
        return;
    }
    QString cbtype;
    JsonHelper::GetValue(report, QStringLiteral("cbtype"), cbtype);
    if (cbtype != QLatin1String("speechresult")) {
        return;
    }
    QString wavfile;
    JsonHelper::GetValue(report, QStringLiteral("wavfile"), wavfile);
    const QJsonObject outer = report.value(QStringLiteral("result")).toObject();
    qint32 overall = 0;
    JsonHelper::GetValue(outer, QStringLiteral("overall"), overall);
    QString textId;
    JsonHelper::GetValue(report.value(QStringLiteral("info")).toObject(), QStringLiteral("text_id"), textId);
    const QJsonObject inner = outer.value(QStringLiteral("result")).toObject();
    QString refText;
    JsonHelper::GetValue(inner, QStringLiteral("refText"), refText);
    qint32 code = 0;
    JsonHelper::GetValue(inner, QStringLiteral("code"), code);
    record_results_.insert(textId, wavfile);
    QJsonObject notice;
    notice.insert(QStringLiteral("id"), textId);
    notice.insert(QStringLiteral("score"),
                  QJsonObject{{QStringLiteral("overall"), overall}, {QStringLiteral("refText"), refText}});
    notice.insert(QStringLiteral("result"), code != 0 ? QStringLiteral("true") : QStringLiteral("false"));
    QString text;
    JsonHelper::ToJsonString(notice, text);
    if (cef_ == nullptr) {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("OnFinishedSpeechGradingSlot nullptr cef_ when CallJs"));
        return;
    }
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Plain,
              QStringLiteral("OnFinishedSpeechGradingSlot CallJs[%1]").arg(text));
    Telemetry(2, text);
    SendNotice(QStringLiteral("native_h5_record_result"), text);
}

void MainFrameSpeechGrading::OnPlayWavFinishedCallback(int kind, const QString& path)
{
    const char* m = "OnPlayWavFinishedCallback";
    const auto found = playing_audio_paths_.constFind(path);
    if (found == playing_audio_paths_.constEnd()) {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("OnPlayWavFinished empty"));
        return;
    }
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Plain,
              QStringLiteral("OnPlayWavFinished path:%1 play finished").arg(path));
    // Built by a JSON writer: the URL or id is the page's own text.
    QJsonObject notice;
    notice.insert(QStringLiteral("type"), kind);
    notice.insert(kind == 1 ? QStringLiteral("url") : QStringLiteral("id"), found.value());
    QString text;
    JsonHelper::ToJsonString(notice, text);
    Telemetry(3, text);
    if (cef_ != nullptr) {
        SendNotice(QStringLiteral("native_h5_isStop_audio"), text);
    } else {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("OnPlayWavFinished nullptr web_page_"));
    }
    playing_audio_paths_.remove(path);
}

void MainFrameSpeechGrading::OnLoadEndSlot(QString /*lpwsUrl*/, bool /*bMain*/, int /*httpStatusCode*/)
{
    is_loading_ = false;
    emit UrlLoadComplete(1);
    show();
}

void MainFrameSpeechGrading::OnLoadErrorSlot(QString /*lpwsUrl*/, bool bMain, int httpStatusCode)
{
    is_loading_ = false;
    // Any failed load of the page itself ends the shell's loading cover (a
    // refused or unreachable address included), and the page shows its
    // error; a failed part of the page does so only for the codes that name
    // a page of its own.
    if (bMain || TeacherPageLoad::ErrorShowsPage(httpStatusCode)) {
        emit UrlLoadComplete(2);
        show();
    }
}

void MainFrameSpeechGrading::closeEvent(QCloseEvent* event)
{
    const char* m = "closeEvent";
    QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
              QStringLiteral("1"));
    if (cef_ != nullptr) {
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("2"));
        cef_->StopLoad();
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("3"));
        const bool closing = cef_->CloseBrowser();
        QZ_LOG_FN(QStringLiteral("MainFrameSpeechGrading::") + QLatin1String(m), LogLevel::Info,
                  QStringLiteral("4"));
        is_loading_ = false;
        if (!closing) {
            // No browser ever came up, so no close completes: the shell
            // hears of the end at once, or the page would stay for good.
            QMetaObject::invokeMethod(this, &MainFrameSpeechGrading::QuitMainFrameSpeechGradingWidget,
                                      Qt::QueuedConnection);
        }
    }
    QWidget::closeEvent(event);
}
