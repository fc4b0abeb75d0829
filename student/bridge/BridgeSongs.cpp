/*
 * Carries a children's song from the page's request to a merged video, in steps that hand over
 * through callbacks. DownLoadVideo posts a signed query; ChidrenSongsInfoResponse reads the reply,
 * stores the book's time slices in merge_video_map_ and starts two downloads, whose files
 * FinishSongResource adds to that entry. SyntheticVideo needs the entry: it joins the files with
 * the page's recordings for the speech engine, and OnFinishedMergeVideo passes on the outcome. The
 * ids travel as task data, so a reply finds its book without a "current book" variable.
 * resource_fetches_ counts downloads by URL until they succeed or are given up.
 */
#include "bridge/BridgeSongs.h"

#include "avrtstrell/AVRTStrell.h"
#include "bridge/BridgeCommon.h"
#include "bridge/BridgeSpeech.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"
#include "urls/StudentUrlManager.h"
#include "utils/FileDigest.h"
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <tuple>

using bridge::ParseObject;
using bridge::ReadText;

namespace {

// One name serves success and failure alike; the page tells them apart by code, 0 or 1.
const QString kSongResultsId = QStringLiteral("downloadVideoResults");

} // namespace

// The bridge is the QObject parent and deletes this object with itself. The speech part is held by
// reference and must outlive the calls made here; its engine is asked for at each merge and not
// kept, because it can be null.
BridgeSongs::BridgeSongs(AudioCommutationBridge& bridge, BridgeSpeech& speech)
    : QObject(&bridge), m_bridge(bridge), m_speech(speech)
{
}

// Answers the call itself at once and leaves the song's outcome to a later dispatch: code 0 means
// only that the request was taken, even when no address could be built. Code 1 is for a parameter
// that is not a JSON object or lacks a readable id.
void BridgeSongs::DownLoadVideo(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("DownLoadVideo");
    // A negative callback id means that nobody waits for an answer. The lambda holds locals by
    // reference, so it must not be kept for a callback that runs after this method returns.
    auto answer = [&](int code, const QString& msg) {
        if (callbackId < 0) {
            return;
        }
        if (!m_bridge.CurrentPage()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("DownLoadVideo cur_page_cef_ is null"));
            return;
        }
        m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(code, msg), op);
    };
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("DownLoadVideo json error"));
        answer(1, QStringLiteral("json error"));
        return;
    }
    // Both ids must be texts: "42" passes, the number 42 is refused, and null passes as an empty
    // id.
    QString unitId;
    QString bookId;
    if (!ReadText(params, QStringLiteral("unitId"), unitId) ||
        !ReadText(params, QStringLiteral("bookId"), bookId)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("DownLoadVideo json unitId or bookId error"));
        answer(1, QStringLiteral("json unitId or bookId error"));
        return;
    }
    QString url;
    const QString address =
        bridge::HostAddress(HostKey::StudentWebHost, QStringLiteral("/User/getChildrenSongs"));
    if (!address.isEmpty()) {
        StudentUrlManager::GetInstance()->MakeSignUrl(address, {{QStringLiteral("unitId"), unitId}}, url);
    }
    // The ids travel as a structured value: no text of theirs can break
    // the later checks.
    const QVariantMap task{{QStringLiteral("bookId"), bookId}, {QStringLiteral("unitId"), unitId}};
    // Tests url and not address, so that an unknown host and a signing that yields nothing end in
    // the same branch. The failure then goes through the bridge's response entry with result -1,
    // after the page has its answer to the call.
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no song resources address"));
        answer(0, QStringLiteral("success"));
        m_bridge.OnNetworkResponse(AudioCommutationBridge::REQUEST_ID_CHILDREN_SONGS_INFO, -1, QByteArray(),
                                   task);
        return;
    }
    NetworkManager::GetInstance()->Post(url, QByteArray(),
                                        AudioCommutationBridge::REQUEST_ID_CHILDREN_SONGS_INFO, &m_bridge,
                                        nullptr, 10000, task);
    answer(0, QStringLiteral("success"));
}

// Checks the whole reply before it changes any state: each refusal comes before the entry is
// stored and the first download starts, so a bad reply leaves an earlier entry of the same book as
// it was.
void BridgeSongs::ChidrenSongsInfoResponse(const QByteArray& reply, const QVariant& taskData)
{
    const QString op = QStringLiteral("ChidrenSongsInfoResponse");
    const QVariantMap task = taskData.toMap();
    const QString bookId = task.value(QStringLiteral("bookId")).toString();
    const QString unitId = task.value(QStringLiteral("unitId")).toString();
    // Whatever keeps the downloads from starting is told to the page once.
    auto refuse = [&](const QString& line) {
        if (!line.isEmpty()) {
            QZ_LOG(LogLevel::Plain, line);
        }
        m_bridge.DispatchToPage(kSongResultsId,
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
    // Starts at 0 so that a missing or unreadable code, which ReadInt leaves untouched, fails the
    // test for 10000 just as an error code does.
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
    // Each address must carry its MD5, which is split off here and later compared with the file.
    // Both are split before either is fetched, so one bad address stops both downloads.
    if (!AudioCommutationBridge::SplitResourceUrl(res.value(QStringLiteral("backgroundAudio")).toString(),
                                                  domain, audioUrl, audioMd5) ||
        !AudioCommutationBridge::SplitResourceUrl(res.value(QStringLiteral("compoundUrl")).toString(), domain,
                                                  videoUrl, videoMd5)) {
        refuse(QStringLiteral("Chidren sons info resource without \"?name=md5\": %1").arg(text));
        return;
    }
    MergeVideoInfo entry;
    // A reply without contents is accepted and leaves no slices. Each slice adds exactly two
    // numbers, so the list's size stays even, which SyntheticVideo relies on when it halves it:
    // slices 0 to 5 and 5 to 9 give 0, 5, 5, 9.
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
    // Stored before the downloads start, because FinishSongResource drops a file whose book has no
    // entry. A repeated request replaces the entry, so its file lists and output path begin empty
    // again.
    merge_video_map_[bookId.toLongLong()] = entry;
    for (const auto& [url, md5, type] :
         {std::make_tuple(audioUrl, audioMd5, AudioCommutationBridge::REQUEST_ID_DOWNLOAD_SONG_AUDIO),
          std::make_tuple(videoUrl, videoMd5, AudioCommutationBridge::REQUEST_ID_DOWNLOAD_SONG_VIDEO)}) {
        // The first fetch counts as 1, and a new request for the same URL starts the count afresh.
        resource_fetches_[url] = 1;
        // The map must hold all that a second fetch needs, url and md5 included:
        // FinishSongResource passes it on unchanged.
        m_bridge.DownloadToCache(url, static_cast<int>(type),
                                 QVariantMap{{QStringLiteral("bookId"), bookId},
                                             {QStringLiteral("unitId"), unitId},
                                             {QStringLiteral("md5"), md5},
                                             {QStringLiteral("url"), url}});
    }
}

// Settles the result code and leaves the consequences to FinishSongResource. A missing file is
// sorted out first, so no MD5 is asked of it.
void BridgeSongs::OnSongResourceDownloaded(unsigned long type, bool res, const QString& path,
                                           const QVariant& taskData)
{
    if (!res || path.isEmpty() || !QFile::exists(path)) {
        FinishSongResource(type, 3, path, taskData);
        return;
    }
    // A song's video is large: its MD5 is read off the GUI thread.
    const QString md5 = taskData.toMap().value(QStringLiteral("md5")).toString();
    // Path and task data are captured by value because the digest comes back after this method has
    // returned. Letter case is ignored, as hexadecimal digits can be written either way: "AB12"
    // matches "ab12".
    filedigest::Md5Later(path, this, [this, type, path, taskData, md5](const QString& got) {
        FinishSongResource(type, got.compare(md5, Qt::CaseInsensitive) != 0 ? 4 : 0, path, taskData);
    });
}

// Ends a fetch in one of three ways: a good file joins the book's entry and is reported, a bad one
// is fetched again without a word to the page, and past the limit the failure is reported.
void BridgeSongs::FinishSongResource(unsigned long type, int result, const QString& path,
                                     const QVariant& taskData)
{
    const QString op = QStringLiteral("OnDownloadResponse");
    const QVariantMap task = taskData.toMap();
    const QString bookId = task.value(QStringLiteral("bookId")).toString();
    const QString url = task.value(QStringLiteral("url")).toString();
    const QString kind = type == AudioCommutationBridge::REQUEST_ID_DOWNLOAD_SONG_AUDIO
                             ? QStringLiteral("song audio")
                             : QStringLiteral("mute song");
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("%1 book %2 url %3 result %4 path %5").arg(kind, bookId, url).arg(result).arg(path));
    if (result == 0) {
        resource_fetches_.remove(url);
        const auto entry = merge_video_map_.find(bookId.toLongLong());
        if (entry != merge_video_map_.end()) {
            (type == AudioCommutationBridge::REQUEST_ID_DOWNLOAD_SONG_AUDIO ? entry->audio_files
                                                                            : entry->video_files)
                << path;
        }
        // Audio and video report separately, so a song that arrives whole gives two of these
        // notices; one alone does not tell that both files are there.
        m_bridge.DispatchToPage(kSongResultsId,
                                {{QStringLiteral("bookId"), bookId},
                                 {QStringLiteral("code"), 0},
                                 {QStringLiteral("msg"), QStringLiteral("success")}},
                                op);
        return;
    }
    // Fetched again a bounded number of times, then given up.
    const int fetches = resource_fetches_.value(url, AudioCommutationBridge::kMaxResourceFetches + 1);
    // The count includes the first fetch. Were the limit 3, the first three failures would find 1,
    // 2 and 3 and fetch again, and the fourth, finding 4, would give up: four downloads in all. A
    // URL without a count reads as one above the limit and is given up at once.
    if (fetches <= AudioCommutationBridge::kMaxResourceFetches) {
        resource_fetches_[url] = fetches + 1;
        m_bridge.DownloadToCache(url, static_cast<int>(type), taskData);
        return;
    }
    resource_fetches_.remove(url);
    // The file can be there with other content (result 4), so it must go; for an empty path the
    // removal just returns false.
    QFile::remove(path);
    m_bridge.DispatchToPage(kSongResultsId,
                            {{QStringLiteral("bookId"), bookId},
                             {QStringLiteral("unitId"), task.value(QStringLiteral("unitId")).toString()},
                             {QStringLiteral("code"), 1},
                             {QStringLiteral("msg"), QStringLiteral("download resource failed.")}},
                            op);
}

// Makes all its checks before it writes to the entry, so a refused call leaves the last output
// path in place. Code 0 means that the merge was started; its outcome follows as
// "syntheticVideoResults".
void BridgeSongs::SyntheticVideo(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("SyntheticVideo");
    auto answer = [&](int code, const QString& msg) {
        if (callbackId < 0) {
            return;
        }
        if (!m_bridge.CurrentPage()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo cur_page_cef_ error"));
            return;
        }
        m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(code, msg), op);
    };
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo json error"));
        answer(1, QStringLiteral("json error"));
        return;
    }
    QString bookId;
    if (!ReadText(params, QStringLiteral("bookId"), bookId) || !params.contains(QStringLiteral("answers"))) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo json bookId error"));
        answer(1, QStringLiteral("json bookId error"));
        return;
    }
    const qint64 book = bookId.toLongLong();
    const auto entry = merge_video_map_.find(book);
    if (entry == merge_video_map_.end()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("SyntheticVideo merge_video_map_ not find bookId: %1").arg(bookId));
        answer(1, QStringLiteral("no call downloadVideo"));
        return;
    }
    const QJsonValue answers = params.value(QStringLiteral("answers"));
    if (!answers.isArray()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo json anwsers is not array"));
        answer(1, QStringLiteral("anwsers is not array"));
        return;
    }
    QStringList recordings;
    // One recording that is not in the cache refuses the whole merge. The page's order of answers
    // is kept.
    for (const QJsonValue& item : answers.toArray()) {
        QString given;
        ReadText(item.toObject(), QStringLiteral("devicesURL"), given);
        const QString local = AudioCommutationBridge::CachedFile(given);
        if (local.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo answer file no exist: %1").arg(given));
            answer(1, QStringLiteral("answer file no exist"));
            return;
        }
        recordings << local;
    }
    // Background audio and recordings together must be one more than the slices. Three slices are
    // six numbers, so 6 / 2 + 1 = 4 files: one background and three recordings. Until the
    // background audio has arrived, a matching set of recordings is one short and is refused here.
    if (entry->audio_files.size() + recordings.size() != entry->time_slices.size() / 2 + 1) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo json anwsers size not match time slices"));
        answer(1, QStringLiteral("anwsers size not match time slices"));
        return;
    }
    if (m_speech.Engine() == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SyntheticVideo no speech engine"));
        answer(1, QStringLiteral("failed"));
        return;
    }
    QDateTime now;
    // The time, down to the millisecond, keeps the outputs of repeated merges of one book apart.
    TimeUtils::GetInstance()->GetCurrentDataTime(now);
    // Named by the numeric book id: no text of the page reaches the path.
    entry->output_path = QStringLiteral("%1/ChildrenSongs/merged_%2_%3.mp4")
                             .arg(AudioCommutationBridge::CacheFolder())
                             .arg(book)
                             .arg(now.toString(QStringLiteral("yyyyMMddThhmmss.zzz")));
    std::vector<std::string> audio;
    // The background audio goes first, then the recordings.
    for (const QString& file : entry->audio_files + recordings) {
        audio.push_back(file.toLocal8Bit().toStdString());
    }
    std::vector<std::string> videos;
    for (const QString& file : entry->video_files) {
        videos.push_back(file.toLocal8Bit().toStdString());
    }
    const std::vector<int32_t> slices(entry->time_slices.begin(), entry->time_slices.end());
    // The merge can end after this object is gone; the QPointer then reads as null and the
    // callback does nothing, where a bare this would dangle.
    QPointer<BridgeSongs> self(this);
    m_speech.Engine()->StartMergeAVToMp4(entry->output_path.toLocal8Bit().toStdString(), audio, slices,
                                         videos, [self](int code, QString result) {
                                             if (self) {
                                                 self->OnFinishedMergeVideo(code, result);
                                             }
                                         });
    answer(0, QStringLiteral("success"));
}

// Takes the outcome from the engine's JSON and not from the code argument. A report without a
// readable code counts as success, since mergeCode starts at 0; a result that is not a JSON object
// is dropped.
void BridgeSongs::OnFinishedMergeVideo(int code, const QString& result)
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
        QZ_LOG(LogLevel::Plain, QStringLiteral("merge video failed error code : %1").arg(mergeCode));
    }
    QString outputPath = report.value(QStringLiteral("outputPath")).toString();
    // The page gets forward slashes whatever the engine wrote: C:\a\b.mp4 becomes C:/a/b.mp4.
    outputPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QJsonObject data{
        {QStringLiteral("outputPath"), outputPath},
        {QStringLiteral("code"), mergeCode},
        {QStringLiteral("msg"), mergeCode == 0 ? QStringLiteral("success") : QStringLiteral("failed")}};
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnFinishedMergeVideo nullptr cur_page_cef_"));
        return;
    }
    m_bridge.DispatchToPage(QStringLiteral("syntheticVideoResults"), data, op);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnFinishedMergeVideo callback json : %1 ")
               .arg(AudioCommutationBridge::DispatchScript(QStringLiteral("syntheticVideoResults"), data)));
}

// Sends the same notice as a refusal in ChidrenSongsInfoResponse, so the page handles a lost
// request and an unusable reply alike. No entry is changed.
void BridgeSongs::ChidrenSongsInfoFailed(const QVariant& taskData)
{
    const QVariantMap task = taskData.toMap();
    m_bridge.DispatchToPage(kSongResultsId,
                            {{QStringLiteral("bookId"), task.value(QStringLiteral("bookId")).toString()},
                             {QStringLiteral("unitId"), task.value(QStringLiteral("unitId")).toString()},
                             {QStringLiteral("code"), 1},
                             {QStringLiteral("msg"), QStringLiteral("no download resource.")}},
                            QStringLiteral("OnNetworkResponse"));
}

// Gives the path from the moment SyntheticVideo has chosen it, which is before the merge has
// finished. An unknown book gives an empty text.
QString BridgeSongs::MergedVideo(qint64 bookId) const
{
    const auto entry = merge_video_map_.constFind(bookId);
    return entry == merge_video_map_.constEnd() ? QString() : entry->output_path;
}
