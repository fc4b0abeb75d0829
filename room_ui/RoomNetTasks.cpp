/*
 * Runs the room's network jobs and its screenshot program and reports each result by signal. The
 * relay tasks start a request, give the caller a tag and pass the reply on unread. The chat check
 * and picture upload tasks read the replies themselves and answer by the index of the message
 * item, which travels with the request as its task data. An upload takes up to two requests, first
 * asking whether the server has the picture and sending it only if not. The screenshot task runs
 * one outside program once and judges it by the file it leaves.
 */
#include "room_ui/RoomNetTasks.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/DownloadManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room_ui/RoomContext.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/ProgramRun.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <ctime>
#include <memory>

namespace {

// Used when the common config has no upload salt; see UploadSalt.
const char* const kDefaultUploadSalt = "TavloPicSalt14";

QString BaseName(const QString& path)
{
    QString name;
    Tools::GetBaseFileName(path, name);
    return name;
}

QString Suffix(const QString& path)
{
    QString suffix;
    Tools::GetBaseFileSuffix(path, suffix);
    return suffix;
}

std::shared_ptr<POST_FORM_INFO> FormPart(const QString& name, const QByteArray& value, int type)
{
    auto part = std::make_shared<POST_FORM_INFO>();
    part->name = name;
    part->value = value;
    part->type = type;
    return part;
}

// A body that is broken or is not an object gives an empty object, so callers see missing keys and
// need no error path of their own.
QJsonObject ParseObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(body, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

// ------------------------------------------------------------ relay tasks

QString RoomNetTask::MakeTag(unsigned long id)
{
    // Id 7 at second 1700000000 gives 7_1700000000. Two requests with the same id within one
    // second get equal tags.
    return QStringLiteral("%1_%2").arg(id).arg(static_cast<qint64>(std::time(nullptr)));
}

void RoomNetTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                    QVariant var_task_data)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data, var_task_data);
}

void RoomNetTask::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                     QVariant var_task_data)
{
    emit signalDownloadComplete(ul_task_id, res, qs_path, var_task_data);
}

// The tag goes out with the request and is also returned, so the caller can tell its own reply
// from others with the same id.
QString RoomNetTask::Get(const QString& url, unsigned long id, int timeoutMs)
{
    const QString tag = MakeTag(id);
    NetworkManager::GetInstance()->Get(url, id, this, nullptr, timeoutMs, tag);
    return tag;
}

// Takes a function in place of a finished address and hands it to NetworkManager unevaluated;
// nothing is built at this point.
QString RoomNetTask::GetMadeAddress(std::function<QString()> makeUrl, unsigned long id, int timeoutMs)
{
    const QString tag = MakeTag(id);
    NetworkManager::GetInstance()->GetMadeAddress(std::move(makeUrl), id, this, timeoutMs, tag);
    return tag;
}

QString RoomNetTask::Download(const QString& url, const QString& path, int id)
{
    const QString tag = MakeTag(static_cast<unsigned long>(id));
    DownloadManager::GetInstance()->DownloadToFile(url, path, -1, static_cast<unsigned long>(id), this, tag,
                                                   false);
    return tag;
}

QString QZPNetTask::QueryFileInfo(quint64 videoId, const QString& url)
{
    const QString tag = MakeTag(REQUEST_QZP_FILE_INFO);
    QJsonObject body;
    // Sent as text because a JSON number read as a double is exact only up to 2^53:
    // 9007199254740993 would turn into 9007199254740992.
    body.insert(QStringLiteral("id"), QString::number(videoId));
    // The header list is a local passed by address, so it exists only for the length of the Post
    // call.
    QVector<QString> headers{QStringLiteral("Content-Type:application/json")};
    NetworkManager::GetInstance()->Post(url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                        REQUEST_QZP_FILE_INFO, this, &headers, 10000, tag);
    return tag;
}

void EmojiNetTask::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                      QVariant var_task_data)
{
    // A missing file is only logged here. The res flag goes on unchanged, so receivers get the
    // downloader's own verdict.
    if (!Tools::IsExist(qs_path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("download file not exist(%1)").arg(qs_path));
    }
    emit signalDownloadComplete(ul_task_id, res, qs_path, var_task_data);
}

// No tag is sent; the reply can be told only by the request id, which is also the return value.
int KickUserNetTask::KickUser(const QString& url)
{
    NetworkManager::GetInstance()->Get(url, REQUEST_KICK_USER, this, nullptr, 30000, QVariant());
    return REQUEST_KICK_USER;
}

QString TranslateNetTask::RequestTranslate(int id, const QString& url)
{
    // Shared by all instances and atomic, so translations asked for within the same second still
    // get different tags, such as 5_1700000000_1 and 5_1700000000_2.
    static std::atomic<quint64> serial{0};
    const QString tag = MakeTag(static_cast<unsigned long>(id)) + QStringLiteral("_%1").arg(++serial);
    NetworkManager::GetInstance()->Get(url, static_cast<unsigned long>(id), this, nullptr, 10000, tag);
    return tag;
}

// Carries no tag, unlike RequestTranslate: replies are told apart by id alone.
void TranslateNetTask::RequestStudentInfo(int id, const QString& url)
{
    NetworkManager::GetInstance()->Get(url, static_cast<unsigned long>(id), this, nullptr, 10000, QVariant());
}

// ------------------------------------------------------------ chat checks

CheckChatTask::CheckChatTask(const RoomContext* context, QObject* parent)
    : QObject(parent), m_context(context)
{
}

// Builds the address of the word check from the current user's role and the course. Without a
// context or a user the result is empty.
QString CheckChatTask::TextCheckUrl(const QString& text) const
{
    const IQZUser* user = m_context != nullptr ? m_context->GetUser() : nullptr;
    if (user == nullptr) {
        return QString();
    }
    // These values stay for a user who is none of the roles below. Only students change the word
    // type, from 10 to 15.
    int wordType = 10;
    int userType = 0;
    // Tested before IsTeacher, so a consultant for whom IsTeacher also holds is sent as 4 and not
    // as 3. An assistant gets 2 only when IsTeacher holds.
    if (user->GetRoleStyle() == roles::kConsultant) {
        userType = 4;
    } else if (m_context->IsTeacher()) {
        userType = user->GetRoleStyle() == roles::kAssistantTeacher ? 2 : 3;
    } else if (m_context->IsStudent()) {
        userType = 1;
        wordType = 15;
    }
    const QString courseId = QString::number(m_context->GetCourseID());
    const QString userId = QString::number(m_context->GetCurrentUserID());
    const qint64 now = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    QZUrlManager* urls = QZUrlManager::GetInstance();
    // Study centers use another filter with a signed address. The text goes into the parameters as
    // it is, and MakeSignUrl puts the address together.
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        QMap<QString, QString> params;
        params.insert(QStringLiteral("appkey"), QStringLiteral("pckhfe_ds"));
        params.insert(QStringLiteral("type"), QString::number(wordType));
        params.insert(QStringLiteral("text"), text);
        params.insert(QStringLiteral("lesson_id"), courseId);
        params.insert(QStringLiteral("appoint_id"), courseId);
        params.insert(QStringLiteral("course_type"), QString::number(m_context->GetPHPCourseType()));
        params.insert(QStringLiteral("user_id"), userId);
        params.insert(QStringLiteral("user_type"), QString::number(userType));
        params.insert(QStringLiteral("timestamp"), QString::number(now));
        params.insert(QStringLiteral("biz_scenario"), QStringLiteral("qz_chat_win"));
        QString url;
        StudentUrlManager::GetInstance()->MakeSignUrl(
            urls->GetConfigUrl(QStringLiteral("sensiword_v2_filter"), HOST_GATEWAY), params, url);
        return url;
    }
    // This address is joined by hand, so free text has to be escaped: a&b becomes a%26b, where a
    // bare & would start a new parameter.
    const auto encode = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    return urls->GetConfigUrl(QStringLiteral("sensiword_v1_filter"), HOST_GATEWAY) +
           QStringLiteral("?text=") + encode(text) + QStringLiteral("&word_type=") +
           QString::number(wordType) + QStringLiteral("&lesson_id=") + courseId +
           QStringLiteral("&appoint_id=") + courseId + QStringLiteral("&course_type=") +
           QString::number(m_context->GetPHPCourseType()) + QStringLiteral("&user_id=") + userId +
           QStringLiteral("&user_type=") + QString::number(userType) + QStringLiteral("&relId=") + userId +
           QStringLiteral("&type=") + user->GetType() + QStringLiteral("&token=") +
           encode(user->GetChatToken()) + QStringLiteral("&ssoToken=") + encode(user->GetSsoToken()) +
           QStringLiteral("&appkey=qz&timestamp=") + QString::number(now) +
           QStringLiteral("&biz_scenario=qz_chat");
}

// The index is sent as the task data and comes back in OnNetworkResponse, where it ties the
// verdict to the message.
void CheckChatTask::CheckText(const QString& text, int index)
{
    const QString url = TextCheckUrl(text);
    QZ_LOG(LogLevel::Info, QStringLiteral("index=%1, url=%2").arg(index).arg(url));
    NetworkManager::GetInstance()->Get(url, REQUEST_CHECK_TEXT, this, nullptr, 5000, index);
}

// The body carries an address made from the file's base name and suffix, not the picture's bytes.
QByteArray CheckChatTask::PictureCheckBody(const QString& path) const
{
    QString image;
    QZUrlManager::GetInstance()->GetDownloadPictureUrl(BaseName(path), Suffix(path), image);
    QJsonObject body;
    body.insert(QStringLiteral("courseid"),
                QString::number(m_context != nullptr ? m_context->GetCourseID() : 0));
    body.insert(QStringLiteral("image"), image);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void CheckChatTask::CheckPicture(const QString& path, int index)
{
    // Other roles are not checked. The pass is emitted before this call returns, so the signal has
    // to be connected beforehand.
    if (m_context == nullptr || (!m_context->IsTeacher() && !m_context->IsStudent())) {
        emit CheckoutRequestSignal(index, true);
        return;
    }
    NetworkManager::GetInstance()->Post(
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("MsgPicCheck"), HOST_CHECKER),
        PictureCheckBody(path), REQUEST_CHECK_PICTURE, this, nullptr, 5000, index);
}

void CheckChatTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                      QVariant var_task_data)
{
    const int index = var_task_data.toInt();
    // A request that failed counts as passed, so a network fault does not hold a message back.
    // This comes before the id is looked at.
    if (res_code != 0) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("request network fail, ul_task_id=%1, res_code=%2").arg(ul_task_id).arg(res_code));
        emit CheckoutRequestSignal(index, true);
        return;
    }
    const QJsonObject reply = ParseObject(data);
    // Passing is the default: text is refused only on a word_count above 0, and a reply that
    // cannot be parsed leaves this at true.
    bool passed = true;
    if (ul_task_id == REQUEST_CHECK_TEXT) {
        const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
        if (!res.isEmpty() && res.value(QStringLiteral("word_count")).toInt() > 0) {
            passed = false;
        }
    } else if (ul_task_id == REQUEST_CHECK_PICTURE) {
        // Once the key is there, only pass in any letter case is accepted: PASS passes, while
        // review or an empty value does not. Without the key the picture passes. Going through
        // QVariant lets values that are not strings be compared too.
        if (reply.contains(QStringLiteral("checkresult"))) {
            passed = reply.value(QStringLiteral("checkresult"))
                         .toVariant()
                         .toString()
                         .compare(QLatin1String("pass"), Qt::CaseInsensitive) == 0;
        }
    } else {
        return;
    }
    emit CheckoutRequestSignal(index, passed);
}

// ------------------------------------------------------------ picture upload

UploadPictureTask::UploadPictureTask(const RoomContext* context, QObject* parent) : QObject(parent)
{
    Q_UNUSED(context)
}

// Read again for each upload, so a changed config value takes effect without a new task.
QString UploadPictureTask::UploadSalt()
{
    QString salt;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/SIGN/upload_pic_salt"), QString(), salt);
    return salt.isEmpty() ? QString::fromLatin1(kDefaultUploadSalt) : salt;
}

void UploadPictureTask::UploadPicture(const QString& path, int index)
{
    // Stored before the request because Upload and Answer find the path by index alone. Using an
    // index again while it is pending replaces its path, so indexes must be distinct among running
    // uploads.
    m_pending.insert(index, path);
    QString url;
    QZUrlManager::GetInstance()->GetPicturlExitsUrl(BaseName(path), Suffix(path), url);
    NetworkManager::GetInstance()->Post(url, QByteArray(), REQUEST_PICTURE_EXIST, this, nullptr, 5000, index);
}

// The second step, reached only when the existence reply did not report the picture as present.
// The path comes from m_pending, so the entry must still be there.
void UploadPictureTask::Upload(int index)
{
    const QString path = m_pending.value(index);
    const QString md5 = Tools::GetFileMd5Value(path);
    // An empty digest is taken as an unreadable file and answered as a failure, with no request
    // sent.
    if (md5.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot read the picture %1").arg(path));
        Answer(index, false);
        return;
    }
    // The kFile part holds the path in the local 8-bit encoding, not the content. The server side
    // name is the file's MD5, and the key is the MD5 of that hex digest followed by the salt, so
    // both depend on the content and not on the local name.
    PostFormParts parts;
    parts << FormPart(QStringLiteral("upfile"), path.toLocal8Bit(), POST_FORM_INFO::kFile)
          << FormPart(QStringLiteral("filename"), md5.toLatin1(), POST_FORM_INFO::kCopyContents)
          << FormPart(QStringLiteral("key"), Tools::GetStringMd5Value(md5 + UploadSalt()).toLatin1(),
                      POST_FORM_INFO::kCopyContents)
          << FormPart(QStringLiteral("submit"), QByteArrayLiteral("submit"), POST_FORM_INFO::kCopyContents);
    QString url;
    QZUrlManager::GetInstance()->GetUpdatePicturlUrl(url);
    NetworkManager::GetInstance()->PostForm(url, parts, REQUEST_PICTURE_UPLOAD, this, nullptr, true, 50000,
                                            index);
}

// Ends one upload. Since the entry is removed here, a second answer for the same index finds
// nothing and emits nothing.
void UploadPictureTask::Answer(int index, bool ok)
{
    const auto it = m_pending.find(index);
    if (it == m_pending.end()) {
        return;
    }
    // The path is copied before the erase, which invalidates the iterator. Erasing before the
    // signal lets a slot start a new upload under the same index without losing its entry.
    const QString path = it.value();
    m_pending.erase(it);
    emit UploadRequestSignal(index, ok, path);
}

void UploadPictureTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                          QVariant var_task_data)
{
    const int index = var_task_data.toInt();
    if (ul_task_id != REQUEST_PICTURE_EXIST && ul_task_id != REQUEST_PICTURE_UPLOAD) {
        return;
    }
    if (res_code != 0) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("request network fail, ul_task_id=%1, res_code=%2").arg(ul_task_id).arg(res_code));
        // Answered all the same: the message waits for every picture.
        Answer(index, false);
        return;
    }
    if (ul_task_id == REQUEST_PICTURE_UPLOAD) {
        // Success is judged by the text 200 OK anywhere in the reply: a body with only
        // {"code":200} counts as failed.
        Answer(index, data.contains("200 OK"));
        return;
    }
    // An empty existence reply fails the upload outright, whereas a non-empty one without a
    // readable code goes on to Upload.
    if (data.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("empty existence reply, index=%1").arg(index));
        Answer(index, false);
        return;
    }
    // Through QVariant the code matches both as the number 302 and as the string "302".
    const QString code = ParseObject(data).value(QStringLiteral("code")).toVariant().toString();
    if (code == QLatin1String("302")) {
        // The picture server has these bytes already.
        Answer(index, true);
        return;
    }
    Upload(index);
}

// ------------------------------------------------------------ screenshot

ScreenCaptionTask::ScreenCaptionTask(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

// The run is a child: gone with the task, which ends its program.
ScreenCaptionTask::~ScreenCaptionTask() = default;

// True from start until End, and false again before the closing signals go out.
bool ScreenCaptionTask::isRunning() const
{
    return m_run != nullptr;
}

// Starts the program with the picture path as its only argument. m_started is never reset, so a
// second picture needs a new task.
void ScreenCaptionTask::start(const QString& program, int timeLimitMs)
{
    if (m_started) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("a capture task runs once"));
        return;
    }
    m_started = true;
    // An old picture at this path would pass for the result of this run, as End only looks whether
    // the file exists.
    Tools::RemoveFile(m_path);
    const QString exe = program.isEmpty() ? Tools::GetCurrentPath() + QStringLiteral("/snapwell") : program;
    m_run = new ProgramRun(this);
    // Connected before Start, so a failure reported at once is caught too. The lambda reads the
    // pid from m_run and must therefore do so before End clears it.
    connect(m_run, &ProgramRun::Finished, this, [this](const ProgramRun::Result& result) {
        if (!result.started) {
            QZ_LOG_FN("ScreenCaptionTask::start", LogLevel::Error,
                      QStringLiteral("cannot start the screenshot program: %1").arg(result.error));
        } else if (result.timedOut) {
            QZ_LOG_FN("ScreenCaptionTask::start", LogLevel::Warning,
                      QStringLiteral("the screenshot program was overdue; ended pid %1").arg(m_run->Pid()));
        }
        // The exit code plays no part: a program that ended in time without leaving a file, as
        // when nothing was captured, gives only finished.
        End(result.started && !result.timedOut);
    });
    ProgramRun::Options options;
    options.timeoutMs = timeLimitMs;
    // Killed at once when overdue or when the task goes.
    options.stopGraceMs = 0;
    m_run->Start(exe, QStringList{m_path}, options);
}

void ScreenCaptionTask::End(bool checkFile)
{
    // End runs inside a signal of m_run, so the object may not be deleted on the spot; deleteLater
    // waits for the event loop.
    if (m_run != nullptr) {
        m_run->deleteLater();
        m_run = nullptr;
    }
    // When there is a picture its signal comes first, and finished follows in every case. A slot
    // directly connected to the first signal must not delete the task, which still has to emit the
    // second.
    if (checkFile && Tools::IsExist(m_path)) {
        emit FinishedScreenCapture(m_path);
    }
    emit finished();
}
