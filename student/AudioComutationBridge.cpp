#include "student/AudioComutationBridge.h"

#include "bridge/BridgeCommon.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/MainUIStudentBridge.h"
#include "student/OutClassCefBaseWidget.h"
#include "urls/StudentUrlManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QWidget>

namespace {

const QString kAutoLoginPath = QStringLiteral("/User/userAutoLogin");

using bridge::Compact;

void Log(const QString& operation, const QString& text)
{
    bridge::Info(operation, text);
}

// A JS string literal of the text: JSON's own escaping, plus the two line
// separators that older script engines do not take inside a literal.
QString JsStringLiteral(const QString& text)
{
    QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    QString literal = array.mid(1, array.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

} // namespace

AudioComutationBridge::AudioComutationBridge()
{
    media_player_ = new QMediaPlayer(this);
    connect(media_player_, &QMediaPlayer::metaDataAvailableChanged, this,
            &AudioComutationBridge::OnMetaDataAvailableChanged);
    connect(media_player_, &QMediaPlayer::mediaStatusChanged, this,
            &AudioComutationBridge::OnMediaStatusChanged);
    // Not every media backend gives the duration as metadata.
    connect(media_player_, &QMediaPlayer::durationChanged, this, &AudioComutationBridge::OnDurationLearned);
    connect(media_player_, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error) { OnMediaFailed(); });
    LoadPictureBookFileNames();
}

AudioComutationBridge::~AudioComutationBridge()
{
    WritePictureBookDataFiles();
    ReleaseAsrEngine();
    cur_page_cef_.clear();
}

QZCefQt* AudioComutationBridge::CurrentPage() const
{
    return cur_page_cef_.data();
}

QString AudioComutationBridge::BuildPageUrl(const QString& url)
{
    // Every page with a bridge has its speech engine before its page loads.
    InitAsrEngine();
    return RewriteAutoLoginUrl(url);
}

QString AudioComutationBridge::RewriteAutoLoginUrl(const QString& url)
{
    const QString host = HostTable::Read(HostKey::StudentWebHost);
    if (host.isEmpty()) {
        return url;
    }
    const QString pattern = host + kAutoLoginPath;
    if (!url.contains(pattern)) {
        return url;
    }
    const int at = url.indexOf(QLatin1String("link="));
    const QString link = at < 0 ? url : url.mid(at + 5);
    QString signedUrl;
    StudentUrlManager::GetInstance()->MakeSignUrl("https://" + pattern, {{QStringLiteral("link"), link}},
                                                  signedUrl);
    return signedUrl;
}

int AudioComutationBridge::ShowNetworkErrorTip()
{
    return OutClassCefBaseWidget::ShowNetworkNotice("AudioComutationBridge");
}

void AudioComutationBridge::HandleJsToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page, QZCefQt* cef,
                                                          const QString& id, const QString& parameter)
{
    bridge::Log("HandleJsToCPlusCommonPtotocol",
                QStringLiteral("HandleJsToCPlusCommonPtotocol id:%1").arg(id));
    cur_page_cef_ = cef;
    if (id == QLatin1String("h5_native_close_answer_page")) {
        if (!homeUrl.isEmpty() && cur_page_cef_) {
            cur_page_cef_->LoadUrl(homeUrl, true);
            MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
        } else if (homeUrl.isEmpty() && page) {
            page->close();
        }
    } else if (id == QLatin1String("h5_native_play_audio")) {
        PlayAudio(parameter);
    } else if (id == QLatin1String("h5_native_stop_audio")) {
        StopPlayAudio();
    } else if (id == QLatin1String("h5_native_open_answer_page") ||
               id == QLatin1String("h5_native_open_answer_result_page")) {
        OpenAnswerPage(parameter);
    } else if (id == QLatin1String("h5_native_play_recording")) {
        PlayRecordAudio(parameter);
    } else if (id == QLatin1String("h5_native_record_audio")) {
        RecordAnswerAudio(parameter, 1, -1);
    } else if (id == QLatin1String("h5_native_stop_record_audio")) {
        StopRecordAnswerAudio(parameter);
    }
}

void AudioComutationBridge::HandleJsCallbackToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page,
                                                                  QZCefQt* cef, const QString& id,
                                                                  const QString& parameter, int callbackId)
{
    Q_UNUSED(homeUrl)
    bridge::Log(
        "HandleJsCallbackToCPlusCommonPtotocol",
        QStringLiteral("HandleJsCallbackToCPlusCommonPtotocol id:%1, callbackId:%2").arg(id).arg(callbackId));
    cur_page_cef_ = cef;
    if (id == QLatin1String("playAudio")) {
        PlayPicBookAudio(parameter, callbackId);
    } else if (id == QLatin1String("getDurationOfAudioFile")) {
        GetDurationOfAudioFile(parameter, callbackId);
    } else if (id == QLatin1String("h5_native_open_answer_page")) {
        StopPicBookAudio(-1);
        OpenAnswerPage(parameter);
    } else if (id == QLatin1String("uploadFile")) {
        UploadFileToALiYun(parameter, 1, callbackId);
    } else if (id == QLatin1String("uploadVideo")) {
        UploadFileToALiYun(parameter, 2, callbackId);
    } else if (id == QLatin1String("getNativeData")) {
        GetPictureBookDataFromLocal(parameter, callbackId);
    } else if (id == QLatin1String("startRecord")) {
        RecordAnswerAudio(parameter, 2, callbackId);
    } else if (id == QLatin1String("stopRecord")) {
        StopRecordResults(parameter, callbackId);
    } else if (id == QLatin1String("syntheticVideo")) {
        SyntheticVideo(parameter, callbackId);
    } else if (id == QLatin1String("closeCurrentPage")) {
        if (page) {
            page->close();
        }
    } else if (id == QLatin1String("setNativeData")) {
        SavePictureBookDataToLocal(parameter, callbackId);
    } else if (id == QLatin1String("downloadVideo")) {
        DownLoadVideo(parameter, callbackId);
    } else if (id == QLatin1String("stopAudio")) {
        StopPicBookAudio(callbackId);
    }
}

QString AudioComutationBridge::PictureBookFolder()
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    return root + "/Cache/unitbook";
}

void AudioComutationBridge::SavePictureBookDataToLocal(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("SavePictureBookDataToLocal");
    QJsonObject answer;
    const QJsonDocument doc = QJsonDocument::fromJson(parameter.toUtf8());
    const QJsonObject params = doc.object();
    if (!doc.isObject()) {
        Log(op, "SavePictureBookDataToLocal json error");
        answer = CodeAnswer(1, "error json.");
    } else if (!params.value("key").isString() || !params.contains("value")) {
        Log(op, "SavePictureBookDataToLocal json key or value error");
        answer = CodeAnswer(1, "no value or key");
    } else if (!params.value("value").isArray()) {
        Log(op, "SavePictureBookDataToLocal  value is not a array!");
        answer = CodeAnswer(1, "value in nost array");
    } else {
        const QString key = params.value("key").toString();
        const QString value =
            QString::fromUtf8(QJsonDocument(params.value("value").toArray()).toJson(QJsonDocument::Compact));
        picture_book_data_[key] = value;
        // Saved at once too, so that a crash does not lose it.
        WritePictureBookFile(key, value);
        answer = CodeAnswer(0, "success");
    }
    if (callbackId >= 0) {
        AnswerPage(callbackId, answer, op);
    }
}

void AudioComutationBridge::GetPictureBookDataFromLocal(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("GetPictureBookDataFromLocal");
    const QJsonDocument doc = QJsonDocument::fromJson(parameter.toUtf8());
    if (!doc.isObject()) {
        Log(op, "GetPictureBookDataFromLocal json error");
        return;
    }
    if (!doc.object().value("key").isString()) {
        Log(op, "GetPictureBookDataFromLocal json bookId error");
        return;
    }
    const QString key = doc.object().value("key").toString();
    auto answer = [&](const QJsonArray& value, int code, const QString& msg) {
        AnswerPage(callbackId, QJsonObject{{"key", key}, {"value", value}, {"code", code}, {"msg", msg}}, op);
    };
    auto asArray = [](const QString& text, QJsonArray& out) {
        const QJsonDocument stored = QJsonDocument::fromJson(text.toUtf8());
        out = stored.array();
        return stored.isArray();
    };
    QJsonArray value;
    if (picture_book_data_.contains(key) && asArray(picture_book_data_.value(key), value)) {
        answer(value, 0, "success");
        return;
    }
    if (cached_book_files_.contains(key + ".txt")) {
        QFile file(PictureBookFolder() + "/" + key + ".txt");
        if (!file.open(QIODevice::ReadOnly)) {
            answer({}, 1, "no local book info");
            return;
        }
        const QString text = QString::fromUtf8(file.readAll());
        if (!asArray(text, value)) {
            Log(op, QStringLiteral("%1.txt holds no array").arg(key));
            answer({}, 1, "no local book info");
            return;
        }
        picture_book_data_[key] = text;
        answer(value, 0, "success");
        return;
    }
    answer({}, 1, "failed");
}

void AudioComutationBridge::LoadPictureBookFileNames()
{
    cached_book_files_ = QDir(PictureBookFolder())
                             .entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
}

void AudioComutationBridge::WritePictureBookDataFiles()
{
    for (auto it = picture_book_data_.constBegin(); it != picture_book_data_.constEnd(); ++it) {
        // One failing file does not keep the others from the disk.
        WritePictureBookFile(it.key(), it.value());
    }
}

bool AudioComutationBridge::WritePictureBookFile(const QString& key, const QString& value)
{
    if (key.contains('\\') || key.contains('/') || key.contains(':') || key.contains(QChar(0))) {
        return false;
    }
    if (!QDir().mkpath(PictureBookFolder())) {
        Log("WritePictureBookFile", "cannot make " + PictureBookFolder());
        return false;
    }
    // Replaced whole or not at all: an interrupted write leaves the old file.
    QSaveFile file(PictureBookFolder() + "/" + key + ".txt");
    if (!file.open(QIODevice::WriteOnly) || file.write(value.toUtf8()) < 0 || !file.commit()) {
        Log("WritePictureBookFile", QStringLiteral("cannot write %1.txt: %2").arg(key, file.errorString()));
        return false;
    }
    return true;
}

bool AudioComutationBridge::AnswerPage(int callbackId, const QJsonObject& answer, const QString& operation)
{
    if (!cur_page_cef_) {
        Log(operation, QStringLiteral("cur_page_cef_ is null, answer dropped"));
        return false;
    }
    cur_page_cef_->CallJs(callbackId, Compact(answer));
    return true;
}

bool AudioComutationBridge::NotifyPage(const QString& type, const QJsonObject& notice,
                                       const QString& operation)
{
    if (!cur_page_cef_) {
        Log(operation, QStringLiteral("cur_page_cef_ is null, %1 dropped").arg(type));
        return false;
    }
    cur_page_cef_->CallJs(type, Compact(notice));
    return true;
}

bool AudioComutationBridge::DispatchToPage(const QString& responseId, const QJsonObject& data,
                                           const QString& operation)
{
    if (!cur_page_cef_) {
        Log(operation, QStringLiteral("cur_page_cef_ is null, %1 dropped").arg(responseId));
        return false;
    }
    cur_page_cef_->CallJs(DispatchScript(responseId, data));
    return true;
}

QString AudioComutationBridge::DispatchScript(const QString& responseId, const QJsonObject& data)
{
    const QJsonObject message{{QStringLiteral("responseId"), responseId},
                              {QStringLiteral("responseData"), data}};
    return "window._dispatchMessageFromNative(" + JsStringLiteral(Compact(message)) + ")";
}

QJsonObject AudioComutationBridge::CodeAnswer(int code, const QString& msg)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}
