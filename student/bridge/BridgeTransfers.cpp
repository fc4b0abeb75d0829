// The bridge's uploads to object storage and the children-song videos:
// the song's resources fetched and checked, the merge in the speech engine.
#include "avrtstrell/AVRTStrell.h"
#include "bridge/BridgeCommon.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "http/CALiYunTool.h"
#include "http/NetworkManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioComutationBridge.h"
#include "svc/SVCManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/FileDigest.h"
#include "utils/TimeUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QThread>
#include <memory>
#include <tuple>

using bridge::Info;
using bridge::Log;
using bridge::ParseObject;
using bridge::ReadText;

namespace {

QString HostAddress(HostKey key, const QString& path)
{
    const QString host = HostTable::Read(key);
    if (host.isEmpty()) {
        return {};
    }
    return ConfigManager::GetUrlScheme(host) + host + path;
}

const QString kSongResultsId = QStringLiteral("downloadVideoResults");

} // namespace

bool AudioComutationBridge::SplitResourceUrl(const QString& resource, const QString& prefix, QString& base,
                                             QString& value)
{
    base.clear();
    value.clear();
    const QStringList parts = resource.split(QLatin1Char('?'));
    if (parts.size() != 2) {
        return false;
    }
    const QStringList pair = parts.at(1).split(QLatin1Char('='));
    if (pair.size() != 2) {
        return false;
    }
    base = prefix + parts.at(0);
    value = pair.at(1);
    return true;
}

void AudioComutationBridge::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                              QVariant var_task_data)
{
    if (res_code != 0) {
        Log("OnNetworkResponse", QStringLiteral("Get OSS temportary authorize res_code = %1").arg(res_code));
        // The page hears of the failure instead of waiting for ever.
        if (ul_task_id == REQUEST_ID_OSS_TEMP_TOKEN) {
            const int callbackId = var_task_data.toInt();
            AnswerUpload(callbackId, pending_uploads_.value(callbackId), false, QString());
        } else if (ul_task_id == REQUEST_ID_CHILDREN_SONGS_INFO) {
            const QVariantMap task = var_task_data.toMap();
            DispatchToPage(kSongResultsId,
                           {{QStringLiteral("bookId"), task.value(QStringLiteral("bookId")).toString()},
                            {QStringLiteral("unitId"), task.value(QStringLiteral("unitId")).toString()},
                            {QStringLiteral("code"), 1},
                            {QStringLiteral("msg"), QStringLiteral("no download resource.")}},
                           QStringLiteral("OnNetworkResponse"));
        }
        return;
    }
    if (ul_task_id == REQUEST_ID_OSS_TEMP_TOKEN) {
        OssTemporaryAuthorizeResponse(data, var_task_data);
    } else if (ul_task_id == REQUEST_ID_CHILDREN_SONGS_INFO) {
        ChidrenSongsInfoResponse(data, var_task_data);
    }
}

// --- Uploads ---

void AudioComutationBridge::UploadFileToALiYun(const QString& parameter, int type, int callbackId)
{
    const QString op = QStringLiteral("UploadFileToALiYun");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info(op, QStringLiteral("UploadFileToALiYun json error"));
        return;
    }
    PendingUpload upload;
    if (type == 1) {
        if (!ReadText(params, QStringLiteral("questionId"), upload.id)) {
            Info(op, QStringLiteral("UploadFileToALiYun json questionId error"));
            return;
        }
        QString given;
        if (!ReadText(params, QStringLiteral("localFilePath"), given)) {
            Info(op, QStringLiteral("UploadFileToALiYun json tag error"));
            return;
        }
        upload.path = CachedFile(given);
        if (upload.path.isEmpty()) {
            Info(op, QStringLiteral("no such file in the cache: %1").arg(given));
            AnswerPage(callbackId,
                       {{QStringLiteral("code"), 1},
                        {QStringLiteral("msg"), QStringLiteral("local file no exist")},
                        {QStringLiteral("tag"), upload.id},
                        {QStringLiteral("localFilePath"), given}},
                       op);
            return;
        }
    } else {
        if (!ReadText(params, QStringLiteral("bookId"), upload.id)) {
            Info(op, QStringLiteral("UploadFileToALiYun json id error"));
            return;
        }
        const auto entry = merge_video_map_.constFind(upload.id.toLongLong());
        const QString expected = entry == merge_video_map_.constEnd() ? QString() : entry->output_path;
        upload.path = CachedFile(expected);
        if (upload.path.isEmpty()) {
            Info(op, QStringLiteral("no merged video of book %1").arg(upload.id));
            DispatchToPage(QStringLiteral("uploadVideoResults"),
                           {{QStringLiteral("bookId"), upload.id},
                            {QStringLiteral("localFilePath"), expected},
                            {QStringLiteral("code"), 1},
                            {QStringLiteral("msg"), QStringLiteral("local file no exist.")}},
                           op);
            return;
        }
    }
    pending_uploads_[callbackId] = upload;
    const QMap<QString, QString> request{
        {QStringLiteral("business_type"), QStringLiteral("teacher_app")},
        {QStringLiteral("teacher_id"), QString::number(SVCManager::GetInstance()->GetCurrentUserID())},
        {QStringLiteral("client_type"), QStringLiteral("ios")},
        {QStringLiteral("appkey"), QStringLiteral("zivoda_rad")},
        {QStringLiteral("timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())}};
    QString url;
    const QString address = HostAddress(HostKey::GatewayHost, QStringLiteral("/user/image/get_temp_token"));
    if (!address.isEmpty()) {
        StudentUrlManager::GetInstance()->MakeSignUrl(address, request, url);
    }
    if (url.isEmpty()) {
        Info(op, QStringLiteral("no credentials address"));
        AnswerUpload(callbackId, upload, false, QString());
        return;
    }
    NetworkManager::GetInstance()->Post(url, QByteArray(), REQUEST_ID_OSS_TEMP_TOKEN, this, nullptr, 10000,
                                        QVariant(callbackId));
}

void AudioComutationBridge::OssTemporaryAuthorizeResponse(const QByteArray& reply, const QVariant& taskData)
{
    const QString op = QStringLiteral("OssTemporaryAuthorizeResponse");
    const int callbackId = taskData.toInt();
    const PendingUpload upload = pending_uploads_.value(callbackId);
    QJsonObject root;
    if (!ParseObject(QString::fromUtf8(reply), root)) {
        // The reply may hold credentials: its size only.
        Log(op, QStringLiteral("Get OSS temportary authorize ReadJson json = <%1 bytes>").arg(reply.size()));
        AnswerUpload(callbackId, upload, false, QString());
        return;
    }
    int code = 0;
    bridge::ReadInt(root, QStringLiteral("code"), code);
    const bool success = root.value(QStringLiteral("success")).toBool();
    if (code != 10000 || !success) {
        Log(op, QStringLiteral("Get OSS temportary authorize ReadJson error code = %1,success= %2")
                    .arg(code)
                    .arg(success ? 1 : 0));
    }
    AccConfigInfo settings;
    if (root.contains(QStringLiteral("res"))) {
        const QJsonValue res = root.value(QStringLiteral("res"));
        if (res.isObject()) {
            const QJsonObject r = res.toObject();
            settings.access_key_id = r.value(QStringLiteral("access_key_id")).toString();
            settings.access_key_secret = r.value(QStringLiteral("access_key_secret")).toString();
            settings.endpoint = r.value(QStringLiteral("endpoint")).toString();
            settings.bucket_name = r.value(QStringLiteral("bucket_name")).toString();
            settings.security_token = r.value(QStringLiteral("security_token")).toString();
        } else {
            Log(op, QStringLiteral("Get OSS temportary authorize ReadJson res is not object "));
        }
    }
    if (settings.access_key_id.isEmpty() || settings.bucket_name.isEmpty() || upload.path.isEmpty()) {
        AnswerUpload(callbackId, upload, false, QStringLiteral("no credentials or file"));
        return;
    }
    // The transfer blocks for its whole length: a worker of its own, the
    // answer back on this thread.
    struct Outcome
    {
        bool ok = false;
        QString url;
    };
    auto outcome = std::make_shared<Outcome>();
    const QString folder = QString::number(SVCManager::GetInstance()->GetCurrentUserID());
    QThread* worker = QThread::create([outcome, settings, upload, folder]() mutable {
        outcome->ok =
            CALiYunTool::GetInstance()->UploadMediaFile(settings, upload.path, folder, outcome->url);
    });
    connect(worker, &QThread::finished, this, [this, outcome, callbackId, upload]() {
        AnswerUpload(callbackId, upload, outcome->ok, outcome->url);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void AudioComutationBridge::AnswerUpload(int callbackId, const PendingUpload& upload, bool ok,
                                         const QString& url)
{
    const QString op = QStringLiteral("OssTemporaryAuthorizeResponse");
    if (!ok) {
        Log(op, QStringLiteral("UploadMediaFile failed ret value : %1 ").arg(url));
    }
    QJsonObject result{{QStringLiteral("code"), ok ? 0 : 1},
                       {QStringLiteral("msg"), ok ? QStringLiteral("success") : QStringLiteral("failed")},
                       {QStringLiteral("url"), ok ? url : QString()}};
    if (upload.path.contains(QLatin1String(".mp4"))) {
        result.insert(QStringLiteral("bookId"), upload.id);
        if (!cur_page_cef_) {
            Log(op, QStringLiteral("uploadVideoCallback nullptr cur_page_cef_ when CallJs"));
            return;
        }
        Log(op, QStringLiteral("upload video to oss CallJs[%1]").arg(bridge::Compact(result)));
        DispatchToPage(QStringLiteral("uploadVideoResults"), result, op);
        return;
    }
    result.insert(QStringLiteral("questionId"), upload.id);
    if (!cur_page_cef_) {
        Log(op, QStringLiteral("uploadFileCallback nullptr web_page_ when CallJs"));
        return;
    }
    Log(op, QStringLiteral("upload file to oss CallJs[%1]").arg(bridge::Compact(result)));
    AnswerPage(callbackId, result, op);
}

// --- Children songs ---

void AudioComutationBridge::DownLoadVideo(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("DownLoadVideo");
    auto answer = [&](int code, const QString& msg) {
        if (callbackId < 0) {
            return;
        }
        if (!cur_page_cef_) {
            Info(op, QStringLiteral("DownLoadVideo cur_page_cef_ is null"));
            return;
        }
        AnswerPage(callbackId, CodeAnswer(code, msg), op);
    };
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info(op, QStringLiteral("DownLoadVideo json error"));
        answer(1, QStringLiteral("json error"));
        return;
    }
    QString unitId;
    QString bookId;
    if (!ReadText(params, QStringLiteral("unitId"), unitId) ||
        !ReadText(params, QStringLiteral("bookId"), bookId)) {
        Info(op, QStringLiteral("DownLoadVideo json unitId or bookId error"));
        answer(1, QStringLiteral("json unitId or bookId error"));
        return;
    }
    QString url;
    const QString address = HostAddress(HostKey::StudentWebHost, QStringLiteral("/User/getChildrenSongs"));
    if (!address.isEmpty()) {
        StudentUrlManager::GetInstance()->MakeSignUrl(address, {{QStringLiteral("unitId"), unitId}}, url);
    }
    // The ids travel as a structured value: no text of theirs can break
    // the later checks.
    const QVariantMap task{{QStringLiteral("bookId"), bookId}, {QStringLiteral("unitId"), unitId}};
    if (url.isEmpty()) {
        Info(op, QStringLiteral("no song resources address"));
        answer(0, QStringLiteral("success"));
        OnNetworkResponse(REQUEST_ID_CHILDREN_SONGS_INFO, -1, QByteArray(), task);
        return;
    }
    NetworkManager::GetInstance()->Post(url, QByteArray(), REQUEST_ID_CHILDREN_SONGS_INFO, this, nullptr,
                                        10000, task);
    answer(0, QStringLiteral("success"));
}

void AudioComutationBridge::ChidrenSongsInfoResponse(const QByteArray& reply, const QVariant& taskData)
{
    const QString op = QStringLiteral("ChidrenSongsInfoResponse");
    const QVariantMap task = taskData.toMap();
    const QString bookId = task.value(QStringLiteral("bookId")).toString();
    const QString unitId = task.value(QStringLiteral("unitId")).toString();
    // Whatever keeps the downloads from starting is told to the page once.
    auto refuse = [&](const QString& line) {
        if (!line.isEmpty()) {
            Log(op, line);
        }
        DispatchToPage(kSongResultsId,
                       {{QStringLiteral("bookId"), bookId},
                        {QStringLiteral("unitId"), unitId},
                        {QStringLiteral("code"), 1},
                        {QStringLiteral("msg"), QStringLiteral("no download resource.")}},
                       op);
    };
    const QString text = QString::fromUtf8(reply);
    QJsonObject root;
    if (!ParseObject(text, root)) {
        refuse(QStringLiteral("Chidren songs info ReadJson json = %1").arg(text));
        return;
    }
    int code = 0;
    bridge::ReadInt(root, QStringLiteral("code"), code);
    if (code != 10000) {
        refuse(QStringLiteral("Chidren sons info ReadJson json = %1,book_id=%2,unit_id=%3")
                   .arg(code)
                   .arg(bookId, unitId));
        return;
    }
    const QJsonValue resValue = root.value(QStringLiteral("res"));
    if (!resValue.isObject()) {
        refuse(QStringLiteral("Chidren sons info ReadJson res is not object = %1").arg(text));
        return;
    }
    const QJsonObject res = resValue.toObject();
    const QString domain = res.value(QStringLiteral("ossDomain")).toString();
    QString audioUrl;
    QString audioMd5;
    QString videoUrl;
    QString videoMd5;
    if (!SplitResourceUrl(res.value(QStringLiteral("backgroundAudio")).toString(), domain, audioUrl,
                          audioMd5) ||
        !SplitResourceUrl(res.value(QStringLiteral("compoundUrl")).toString(), domain, videoUrl, videoMd5)) {
        refuse(QStringLiteral("Chidren sons info resource without \"?name=md5\": %1").arg(text));
        return;
    }
    MergeVideoInfo entry;
    if (res.contains(QStringLiteral("contents"))) {
        const QJsonValue contents = res.value(QStringLiteral("contents"));
        if (!contents.isArray()) {
            refuse(QStringLiteral("Chidren sons info ReadJson contents is not array = %1").arg(text));
            return;
        }
        for (const QJsonValue& slice : contents.toArray()) {
            // A slice without a readable time starts or ends at 0.
            int start = 0;
            int end = 0;
            bridge::ReadInt(slice.toObject(), QStringLiteral("startTime"), start);
            bridge::ReadInt(slice.toObject(), QStringLiteral("endTime"), end);
            entry.time_slices << start << end;
        }
    }
    merge_video_map_[bookId.toLongLong()] = entry;
    for (const auto& [url, md5, type] :
         {std::make_tuple(audioUrl, audioMd5, REQUEST_ID_DOWNLOAD_SONG_AUDIO),
          std::make_tuple(videoUrl, videoMd5, REQUEST_ID_DOWNLOAD_SONG_VIDEO)}) {
        resource_fetches_[url] = 1;
        DownloadToCache(url, static_cast<int>(type),
                        QVariantMap{{QStringLiteral("bookId"), bookId},
                                    {QStringLiteral("unitId"), unitId},
                                    {QStringLiteral("md5"), md5},
                                    {QStringLiteral("url"), url}});
    }
}

void AudioComutationBridge::OnSongResourceDownloaded(unsigned long type, bool res, const QString& path,
                                                     const QVariant& taskData)
{
    if (!res || path.isEmpty() || !QFile::exists(path)) {
        FinishSongResource(type, 3, path, taskData);
        return;
    }
    // A song's video is large: its MD5 is read off the GUI thread.
    const QString md5 = taskData.toMap().value(QStringLiteral("md5")).toString();
    filedigest::Md5Later(path, this, [this, type, path, taskData, md5](const QString& got) {
        FinishSongResource(type, got.compare(md5, Qt::CaseInsensitive) != 0 ? 4 : 0, path, taskData);
    });
}

void AudioComutationBridge::FinishSongResource(unsigned long type, int result, const QString& path,
                                               const QVariant& taskData)
{
    const QString op = QStringLiteral("OnDownloadResponse");
    const QVariantMap task = taskData.toMap();
    const QString bookId = task.value(QStringLiteral("bookId")).toString();
    const QString url = task.value(QStringLiteral("url")).toString();
    const QString kind =
        type == REQUEST_ID_DOWNLOAD_SONG_AUDIO ? QStringLiteral("song audio") : QStringLiteral("mute song");
    Log(op,
        QStringLiteral("%1 book %2 url %3 result %4 path %5").arg(kind, bookId, url).arg(result).arg(path));
    if (result == 0) {
        resource_fetches_.remove(url);
        const auto entry = merge_video_map_.find(bookId.toLongLong());
        if (entry != merge_video_map_.end()) {
            (type == REQUEST_ID_DOWNLOAD_SONG_AUDIO ? entry->audio_files : entry->video_files) << path;
        }
        DispatchToPage(kSongResultsId,
                       {{QStringLiteral("bookId"), bookId},
                        {QStringLiteral("code"), 0},
                        {QStringLiteral("msg"), QStringLiteral("success")}},
                       op);
        return;
    }
    // Fetched again a bounded number of times, then given up.
    const int fetches = resource_fetches_.value(url, kMaxResourceFetches + 1);
    if (fetches <= kMaxResourceFetches) {
        resource_fetches_[url] = fetches + 1;
        DownloadToCache(url, static_cast<int>(type), taskData);
        return;
    }
    resource_fetches_.remove(url);
    QFile::remove(path);
    DispatchToPage(kSongResultsId,
                   {{QStringLiteral("bookId"), bookId},
                    {QStringLiteral("unitId"), task.value(QStringLiteral("unitId")).toString()},
                    {QStringLiteral("code"), 1},
                    {QStringLiteral("msg"), QStringLiteral("download resource failed.")}},
                   op);
}

void AudioComutationBridge::SyntheticVideo(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("SyntheticVideo");
    auto answer = [&](int code, const QString& msg) {
        if (callbackId < 0) {
            return;
        }
        if (!cur_page_cef_) {
            Info(op, QStringLiteral("SyntheticVideo cur_page_cef_ error"));
            return;
        }
        AnswerPage(callbackId, CodeAnswer(code, msg), op);
    };
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info(op, QStringLiteral("SyntheticVideo json error"));
        answer(1, QStringLiteral("json error"));
        return;
    }
    QString bookId;
    if (!ReadText(params, QStringLiteral("bookId"), bookId) || !params.contains(QStringLiteral("answers"))) {
        Info(op, QStringLiteral("SyntheticVideo json bookId error"));
        answer(1, QStringLiteral("json bookId error"));
        return;
    }
    const qint64 book = bookId.toLongLong();
    const auto entry = merge_video_map_.find(book);
    if (entry == merge_video_map_.end()) {
        Log(op, QStringLiteral("SyntheticVideo merge_video_map_ not find bookId: %1").arg(bookId));
        answer(1, QStringLiteral("no call downloadVideo"));
        return;
    }
    const QJsonValue answers = params.value(QStringLiteral("answers"));
    if (!answers.isArray()) {
        Info(op, QStringLiteral("SyntheticVideo json anwsers is not array"));
        answer(1, QStringLiteral("anwsers is not array"));
        return;
    }
    QStringList recordings;
    for (const QJsonValue& item : answers.toArray()) {
        QString given;
        ReadText(item.toObject(), QStringLiteral("devicesURL"), given);
        const QString local = CachedFile(given);
        if (local.isEmpty()) {
            Info(op, QStringLiteral("SyntheticVideo answer file no exist: %1").arg(given));
            answer(1, QStringLiteral("answer file no exist"));
            return;
        }
        recordings << local;
    }
    if (entry->audio_files.size() + recordings.size() != entry->time_slices.size() / 2 + 1) {
        Info(op, QStringLiteral("SyntheticVideo json anwsers size not match time slices"));
        answer(1, QStringLiteral("anwsers size not match time slices"));
        return;
    }
    if (asr_engine_ == nullptr) {
        Info(op, QStringLiteral("SyntheticVideo no speech engine"));
        answer(1, QStringLiteral("failed"));
        return;
    }
    QDateTime now;
    TimeUtils::GetInstance()->GetCurrentDataTime(now);
    // Named by the numeric book id: no text of the page reaches the path.
    entry->output_path = QStringLiteral("%1/ChildrenSongs/merged_%2_%3.mp4")
                             .arg(CacheFolder())
                             .arg(book)
                             .arg(now.toString(QStringLiteral("yyyyMMddThhmmss.zzz")));
    std::vector<std::string> audio;
    for (const QString& file : entry->audio_files + recordings) {
        audio.push_back(file.toLocal8Bit().toStdString());
    }
    std::vector<std::string> videos;
    for (const QString& file : entry->video_files) {
        videos.push_back(file.toLocal8Bit().toStdString());
    }
    const std::vector<int32_t> slices(entry->time_slices.begin(), entry->time_slices.end());
    QPointer<AudioComutationBridge> self(this);
    asr_engine_->StartMergeAVToMp4(entry->output_path.toLocal8Bit().toStdString(), audio, slices, videos,
                                   [self](int code, QString result) {
                                       if (self) {
                                           self->OnFinishedMergeVideo(code, result);
                                       }
                                   });
    answer(0, QStringLiteral("success"));
}

void AudioComutationBridge::OnFinishedMergeVideo(int code, const QString& result)
{
    Q_UNUSED(code)
    const QString op = QStringLiteral("OnFinishedMergeVideo");
    QJsonObject report;
    if (!ParseObject(result, report)) {
        return;
    }
    int mergeCode = 0;
    bridge::ReadInt(report, QStringLiteral("code"), mergeCode);
    if (mergeCode != 0) {
        Log(op, QStringLiteral("merge video failed error code : %1").arg(mergeCode));
    }
    QString outputPath = report.value(QStringLiteral("outputPath")).toString();
    outputPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QJsonObject data{
        {QStringLiteral("outputPath"), outputPath},
        {QStringLiteral("code"), mergeCode},
        {QStringLiteral("msg"), mergeCode == 0 ? QStringLiteral("success") : QStringLiteral("failed")}};
    if (!cur_page_cef_) {
        Info(op, QStringLiteral("OnFinishedMergeVideo nullptr cur_page_cef_"));
        return;
    }
    DispatchToPage(QStringLiteral("syntheticVideoResults"), data, op);
    Log(op, QStringLiteral("OnFinishedMergeVideo callback json : %1 ")
                .arg(DispatchScript(QStringLiteral("syntheticVideoResults"), data)));
}
