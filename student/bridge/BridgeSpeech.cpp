/*
 * Loads the speech engine from its library and runs the grading of recordings and the playing of
 * audio through it. A recording with the page's own id has its result pushed to the page and kept
 * in record_results_ for PlayRecordAudio. In mode 2 the recording is the current one, and its
 * result meets the page's StopRecordResults call in either order: whichever comes first is stored
 * in pending_record_result_ or current_record_ for the other. Recording and playback need
 * InitAsrEngine to have succeeded; without an engine they do nothing.
 */
#include "bridge/BridgeSpeech.h"

#include "avrtstrell/AVRTStrell.h"
#include "bridge/BridgeCommon.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"

#include <QDateTime>
#include <QDebug>
#include <QLibrary>
#include <QPointer>

using bridge::Compact;
using bridge::ParseObject;
using bridge::ReadText;

BridgeSpeech::BridgeSpeech(AudioCommutationBridge& bridge) : QObject(&bridge), m_bridge(bridge) {}

// Does nothing while the library is loaded, so a repeated call makes no second engine. An object
// left from a failed load is replaced.
void BridgeSpeech::InitAsrEngine()
{
    if (asr_library_ != nullptr && asr_library_->isLoaded()) {
        return;
    }
    delete asr_library_;
    asr_library_ = new QLibrary(AVRTStrellPath());
    asr_library_->load();
    // Gives null when the library did not load as well as when it lacks the function, so the one
    // test below covers both.
    auto create = reinterpret_cast<CreateAsrEngineFn>(asr_library_->resolve("CreateAsrEngine"));
    if (create == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CreateAsrEngine null fail"));
        return;
    }
    asr_engine_ = create(8, 43731066, 0, 0, 10, 2, &m_bridge);
}

// The order matters: the engine is destroyed while its code is still loaded, and its pointer is
// cleared so that the null checks elsewhere hold. The explicit unload is needed because deleting a
// QLibrary does not unload it. A second call returns at the first check.
void BridgeSpeech::ReleaseAsrEngine()
{
    if (asr_library_ == nullptr) {
        return;
    }
    auto destroy = reinterpret_cast<DestroyAsrEngineFn>(asr_library_->resolve("DestroyAsrEngine"));
    if (destroy != nullptr && asr_engine_ != nullptr) {
        destroy(asr_engine_);
    }
    asr_engine_ = nullptr;
    asr_library_->unload();
    delete asr_library_;
    asr_library_ = nullptr;
}

// The counter's low byte sets apart ids made within the same millisecond.
QString BridgeSpeech::NextRecordId()
{
    ++record_counter_;
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QChar(record_counter_ & 0xFF);
}

// Mode 1 grades under the id the page gives; other modes get a new id. Mode 2 also makes the
// recording the current one and answers the page before grading starts.
void BridgeSpeech::RecordAnswerAudio(const QString& parameter, int mode, int callbackId)
{
    const QString op = QStringLiteral("RecordAnswerAudio");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("RecordAnswerAudio json error"));
        return;
    }
    QString id;
    if (mode == 1) {
        if (!ReadText(params, QStringLiteral("id"), id)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("RecordAnswerAudio json id error"));
            return;
        }
    } else {
        id = NextRecordId();
    }
    QString text;
    if (!ReadText(params, QStringLiteral("text"), text)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("RecordAnswerAudio json text error"));
        return;
    }
    if (asr_engine_ == nullptr) {
        return;
    }
    // The engine builds its request with a JSON writer: the text goes as
    // the page gave it.
    if (mode == 2) {
        // The -1 says that no StopRecordResults call is waiting yet. Both fields are set before
        // grading starts, so the result finds its record and an older kept result cannot be handed
        // out for this one.
        current_record_ = {-1, id};
        pending_record_result_.clear();
        m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(0, QStringLiteral("success")), op);
    }
    QPointer<BridgeSpeech> self(this);
    asr_engine_->StartSpeechGrading(id, text, [self](int code, QString result) {
        if (self) {
            self->OnFinishedSpeechGrading(code, result);
        }
    });
}

void BridgeSpeech::StopRecordAnswerAudio(const QString& parameter)
{
    // The parameter only has to be a JSON object; none of its values is used.
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StopRecordAnswerAudio json error"));
        return;
    }
    if (asr_engine_ != nullptr) {
        asr_engine_->StopSpeechGrading(QString());
    }
}

// Has three cases: a kept result is handed out now; a current recording without one is stopped and
// answered later by OnFinishedSpeechGrading; with neither, the page gets code 1.
void BridgeSpeech::StopRecordResults(const QString& parameter, int callbackId)
{
    Q_UNUSED(parameter)
    const QString op = QStringLiteral("StopRecordResults");
    QJsonObject answer;
    QString kept;
    if (pending_record_result_.isEmpty()) {
        if (current_record_.id.isEmpty()) {
            answer = AudioCommutationBridge::CodeAnswer(1, QStringLiteral("current no record file!"));
        } else {
            // Set before the engine is told to stop, because the result that follows is sent to
            // this callback id; with -1 still there it would be kept instead.
            current_record_.callback_id = callbackId;
            if (asr_engine_ != nullptr) {
                asr_engine_->StopSpeechGrading(QString());
            }
            return;
        }
    } else {
        // Taken and cleared together, so a result is handed out once.
        kept = pending_record_result_;
        pending_record_result_.clear();
    }
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StopRecordResults cur_page_cef_  error"));
        return;
    }
    if (!kept.isEmpty()) {
        // The kept text is already compact JSON and goes out as it is.
        m_bridge.CurrentPage()->CallJs(callbackId, kept);
    } else {
        m_bridge.AnswerPage(callbackId, answer, op);
    }
}

// Acts only on "speechresult" reports. Fields that are missing or of another kind stay at 0 or
// empty, so a thin report is still passed on.
void BridgeSpeech::OnFinishedSpeechGrading(int code, const QString& result)
{
    Q_UNUSED(code)
    const QString op = QStringLiteral("OnFinishedSpeechGrading");
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnFinishedSpeechGrading [%1]").arg(result));
    QJsonObject report;
    if (result.isEmpty() || !ParseObject(result, report) ||
        report.value(QStringLiteral("cbtype")).toString() != QLatin1String("speechresult")) {
        return;
    }
    QString wavFile;
    ReadText(report, QStringLiteral("wavfile"), wavFile);
    const QJsonObject outer = report.value(QStringLiteral("result")).toObject();
    int overall = 0;
    bridge::ReadInt(outer, QStringLiteral("overall"), overall);
    const QJsonObject inner = outer.value(QStringLiteral("result")).toObject();
    QString refText;
    ReadText(inner, QStringLiteral("refText"), refText);
    int innerCode = 0;
    bridge::ReadInt(inner, QStringLiteral("code"), innerCode);
    QString textId;
    ReadText(report.value(QStringLiteral("info")).toObject(), QStringLiteral("text_id"), textId);

    QJsonObject answer{
        {QStringLiteral("id"), textId},
        {QStringLiteral("score"),
         QJsonObject{{QStringLiteral("overall"), overall}, {QStringLiteral("refText"), refText}}},
        {QStringLiteral("result"), innerCode != 0 ? QStringLiteral("true") : QStringLiteral("false")}};
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnFinishedSpeechGrading nullptr web_page_ when CallJs"));
        return;
    }
    // The check for an empty id keeps a report without text_id from matching when there is no
    // current recording.
    if (!current_record_.id.isEmpty() && textId == current_record_.id) {
        const QString path = AudioCommutationBridge::CacheFolder() + QStringLiteral("/asr/") + wavFile;
        answer.insert(QStringLiteral("url"), path);
        answer.insert(QStringLiteral("code"), 0);
        const QString text = Compact(answer);
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnFinishedSpeechGrading CallJswith callback[%1]").arg(text));
        // Nobody has asked yet, so the result is kept for StopRecordResults in the form of that
        // call's answer, with the score as text: 85 becomes "85".
        if (current_record_.callback_id == -1) {
            pending_record_result_ = Compact({{QStringLiteral("code"), 0},
                                              {QStringLiteral("msg"), QStringLiteral("success")},
                                              {QStringLiteral("score"), QString::number(overall)},
                                              {QStringLiteral("url"), path}});
        } else {
            m_bridge.CurrentPage()->CallJs(current_record_.callback_id, text);
        }
        return;
    }
    // Kept under the text id, so a new recording of the same text replaces the earlier one.
    // Results of the current recording return above and are not kept here.
    record_results_[textId] = {wavFile, overall};
    const QString text = Compact(answer);
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnFinishedSpeechGrading CallJs[%1]").arg(text));
    m_bridge.CurrentPage()->CallJs(QStringLiteral("native_h5_record_result"), text);
}

void BridgeSpeech::PlayRecordAudio(const QString& parameter)
{
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("PlayRecordAudio json error"));
        return;
    }
    QString id;
    if (!ReadText(params, QStringLiteral("id"), id)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("PlayRecordAudio json id error"));
        return;
    }
    const auto found = record_results_.constFind(id);
    if (found == record_results_.constEnd()) {
        return;
    }
    const QString file = found->wav_file;
    // Entered before playing starts, because OnPlayAudioFinished ignores a path it does not find
    // here and takes the id for its notice from this map.
    playing_audio_paths_[file] = id;
    StartPlayLocalAudio(2, file);
}

void BridgeSpeech::StartPlayLocalAudio(int type, const QString& path)
{
    if (asr_engine_ == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StartPlayLocalAudio invalid asr_engine_"));
        return;
    }
    // Playing can outlast this object, hence the QPointer; path and type are copied because the
    // finish callback needs them after this method has returned.
    QPointer<BridgeSpeech> self(this);
    asr_engine_->StartPlayWav(path, [self, path, type]() {
        if (self) {
            self->OnPlayAudioFinished(path, type);
        }
    });
    qDebug() << "StartPlay path:" << path;
}

// Only asks for the file; playing starts in OnAudioDownloaded when it has arrived.
void BridgeSpeech::PlayAudio(const QString& parameter)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("h5_native_play_audio json content:%1").arg(parameter));
    QJsonObject params;
    QString url;
    if (ParseObject(parameter, params) && ReadText(params, QStringLiteral("url"), url)) {
        m_bridge.DownloadToCache(url, AudioCommutationBridge::REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC, QVariant());
    }
}

void BridgeSpeech::StopPlayAudio()
{
    if (asr_engine_ == nullptr) {
        return;
    }
    // Cleared before the engine stops, so a finish reported because of the stop finds no entry and
    // the page gets no notice for it.
    playing_audio_paths_.clear();
    asr_engine_->StopPlayWav();
    qDebug() << "StopPlayAudio";
}

void BridgeSpeech::OnPlayAudioFinished(const QString& path, int type)
{
    const QString op = QStringLiteral("OnPlayAudioFinished");
    const auto found = playing_audio_paths_.constFind(path);
    if (found == playing_audio_paths_.constEnd()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnPlayAudioFinished empty"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnPlayAudioFinished path:%1 play finished").arg(path));
    // The type also picks the name of the second field: type 2 gives {"type":2,"id":...,"code":0},
    // type 1 has "url" in place of "id".
    const QJsonObject notice{{QStringLiteral("type"), type},
                             {type == 1 ? QStringLiteral("url") : QStringLiteral("id"), found.value()},
                             {QStringLiteral("code"), 0}};
    if (m_bridge.CurrentPage()) {
        m_bridge.CurrentPage()->CallJs(QStringLiteral("native_h5_isStop_audio"), Compact(notice));
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnPlayAudioFinished nullptr cur_page_cef_"));
    }
    // Removed with or without a page, so one start gives at most one notice; it comes last because
    // found points into this map.
    playing_audio_paths_.remove(path);
}

void BridgeSpeech::OnAudioDownloaded(bool res, const QString& path)
{
    if (!res) {
        QZ_LOG(LogLevel::Info, QStringLiteral("REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC error"));
    } else if (path.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC empty qs_path."));
    } else {
        StartPlayLocalAudio(1, path);
    }
}
