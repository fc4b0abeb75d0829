#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "utils/ProgramRun.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QTimer;
class RoomContext;

// Request ids the room's net tasks hand to the HTTP client; a reply comes
// back with its id.
enum RequestDefine : int
{
    REQUEST_CHECK_TEXT = 7,
    REQUEST_CHECK_PICTURE = 8,
    REQUEST_PICTURE_EXIST = 9,
    REQUEST_PICTURE_UPLOAD = 10,
    REQUEST_KICK_USER = 12,
    REQUEST_TRANSLATE_YOUDAO = 13,
    REQUEST_TRANSLATE_SOUGOU = 14,
    REQUEST_LEAVE_LOG = 18,
    REQUEST_STATE_LOG = 19,
    REQUEST_TECH_SUPPORT = 20,
    REQUEST_EMOJI_LIST = 206,
    REQUEST_QZP_FILE_INFO = 601,
    REQUEST_TOKO_CLASSIFY = 603,
    REQUEST_TOKO_OPTION = 604,
    REQUEST_PRIVATE_CHAT = 908,
    REQUEST_STUDENT_LANGUAGE = 910,
    // The translation model's names: 13 fills the translation window, 14
    // answers an inline request.
    REQUEST_TRANSLATE = REQUEST_TRANSLATE_YOUDAO,
    REQUEST_TRANSLATE_INLINE = REQUEST_TRANSLATE_SOUGOU,
    REQUEST_STUDENT_LANG_INFO = REQUEST_STUDENT_LANGUAGE,
};

// The room's feature models reach the HTTP client only through these small
// tasks: each starts its requests with itself as receiver and turns the
// reply into a signal its model connects. The relay tasks pass every reply
// on unjudged; CheckChatTask, UploadPictureTask and ScreenCaptionTask decide.
//
// Threads: GUI thread only; replies arrive queued there.
class QZUIROOM_API RoomNetTask : public QObject
{
    Q_OBJECT
public:
    // "<id>_<seconds since 1970>", handed to the request as its user value.
    static QString MakeTag(unsigned long id);

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data,
                               QVariant var_task_data);
    void signalDownloadComplete(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

protected slots:
    virtual void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                   QVariant var_task_data);
    virtual void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                    QVariant var_task_data);
    void OnDownloadStart(unsigned long, QVariant) {}
    void OnDownloadProgress(unsigned long, QString, QVariant) {}

protected:
    explicit RoomNetTask(QObject* parent) : QObject(parent) {}
    QString Get(const QString& url, unsigned long id, int timeoutMs);
    // Get with the address made on the request's worker; an empty one asks
    // nothing and is not answered.
    QString GetMadeAddress(std::function<QString()> makeUrl, unsigned long id, int timeoutMs);
    QString Download(const QString& url, const QString& path, int id);
};

class QZUIROOM_API QZPNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit QZPNetTask(QObject* parent) : RoomNetTask(parent) {}
    QString QueryFileInfo(quint64 videoId, const QString& url);
    QString DownloadFile(const QString& url, const QString& path, int id) { return Download(url, path, id); }
};

class QZUIROOM_API EmojiNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit EmojiNetTask(QObject* parent) : RoomNetTask(parent) {}
    // The list's address is made by the request's worker.
    QString QueryExpressionList(std::function<QString()> makeUrl)
    {
        return GetMadeAddress(std::move(makeUrl), REQUEST_EMOJI_LIST, 10000);
    }
    QString DownloadFile(const QString& url, const QString& path, int id) { return Download(url, path, id); }

protected slots:
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                            QVariant var_task_data) override;
};

class QZUIROOM_API IntellisenseNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit IntellisenseNetTask(QObject* parent) : RoomNetTask(parent) {}
    QString SendLeaveLog(const QString& url) { return Get(url, REQUEST_LEAVE_LOG, 10000); }
    QString SendStateLog(const QString& url) { return Get(url, REQUEST_STATE_LOG, 10000); }
};

class QZUIROOM_API KickUserNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit KickUserNetTask(QObject* parent) : RoomNetTask(parent) {}
    // Always REQUEST_KICK_USER; the reply carries no user value.
    int KickUser(const QString& url);
};

class QZUIROOM_API TokoAssistNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit TokoAssistNetTask(QObject* parent) : RoomNetTask(parent) {}
    QString QueryClassifyInfo(const QString& url) { return Get(url, REQUEST_TOKO_CLASSIFY, 10000); }
    QString QueryOptionInfo(const QString& url) { return Get(url, REQUEST_TOKO_OPTION, 10000); }
    QString DownloadFile(const QString& url, const QString& path, int id) { return Download(url, path, id); }
};

class QZUIROOM_API TechSupportNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit TechSupportNetTask(QObject* parent) : RoomNetTask(parent) {}
    QString QuerySupportConfig(const QString& url) { return Get(url, REQUEST_TECH_SUPPORT, 10000); }
};

class QZUIROOM_API TranslateNetTask : public RoomNetTask
{
    Q_OBJECT
public:
    explicit TranslateNetTask(QObject* parent) : RoomNetTask(parent) {}
    // The tag is unique in the process ("<id>_<seconds>_<serial>"): requests
    // made within one second are told apart by their replies.
    QString RequestTranslate(int id, const QString& url);
    void RequestStudentInfo(int id, const QString& url);
};

// The sensitive-word check of chat text and the content check of chat
// pictures. Each request is answered once by CheckoutRequestSignal; a check
// that cannot be made lets the content through.
class QZUIROOM_API CheckChatTask : public QObject
{
    Q_OBJECT
public:
    CheckChatTask(const RoomContext* context, QObject* parent);
    void CheckText(const QString& text, int index);
    void CheckPicture(const QString& path, int index);

    // The address CheckText gets (public for tests).
    QString TextCheckUrl(const QString& text) const;
    QByteArray PictureCheckBody(const QString& path) const;

signals:
    void CheckoutRequestSignal(int last_index, bool res);

private slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    const RoomContext* m_context = nullptr;
};

// The existence check and signed upload of chat pictures. Every picture
// handed in is answered once by UploadRequestSignal: true when the server
// has it (already, or after the upload), false when the check or the upload
// fails.
class QZUIROOM_API UploadPictureTask : public QObject
{
    Q_OBJECT
public:
    UploadPictureTask(const RoomContext* context, QObject* parent);
    void UploadPicture(const QString& path, int index);

    // The salt shared with the picture server (a setting).
    static QString UploadSalt();

signals:
    void UploadRequestSignal(int last_index, bool res, QString qs_path);

private slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void Upload(int index);
    void Answer(int index, bool ok);

    QMap<int, QString> m_pending;
};

// One run of the screenshot program ("snapwell" beside the main program):
// a child process given the target path, bounded by a time limit and ended
// by its pid when the task goes. FinishedScreenCapture tells that the file
// exists afterwards; a cancelled, failed or overdue run gives no signal.
class QZUIROOM_API ScreenCaptionTask : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 120000;

    ScreenCaptionTask(const QString& path, QObject* parent);
    ~ScreenCaptionTask() override;
    // Once per task; the program is the application folder's "snapwell"
    // unless a test names another.
    void start(const QString& program = QString(), int timeLimitMs = kTimeLimitMs);
    bool isRunning() const;

signals:
    void FinishedScreenCapture(QString path);
    // After every run, with or without a file.
    void finished();

private:
    void End(bool checkFile);

    QString m_path;
    QPointer<ProgramRun> m_run;
    bool m_started = false;
};
