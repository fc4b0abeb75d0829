#pragma once

#include "NoticeWidget.h"
#include "bus/PushNotifyInfo.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>
#include <set>
class QTimer;
class QZCefQt;
struct PingRes;

// The teacher's timetable: one browser filling the widget, showing the
// back-end's timetable page, and the native side of that page's calls
// (replies, the roads into a class, booking, courseware, notices) and of
// the course pushes.
//
// Threads: GUI thread. Ping results come back on the ping reporter's
// worker and are posted to this thread; a widget gone by then gets nothing.
class TeacherTimetableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TeacherTimetableWidget(QWidget* parent = nullptr);
    ~TeacherTimetableWidget() override;

    void LoadTimeTable();
    void ChangeUrlLoadTimeTable(const QString& host);
    void ReloadTimeTable();
    void SetDeviceSettingOpen(bool open) { device_setting_open_ = open; }
    void SetOutclassSpeechgradingOpen(bool open) { b_is_outclass_speechgrading_ = open; }

    // The URL that ChangeUrlLoadTimeTable loads for host over the default URL.
    static QString HostUrl(const QString& host, const QString& defaultUrl);
    // The address "cpp_OpenURL" opens for a content; empty for none.
    static QString OpenUrlTarget(const QString& content);

    QZCefQt* Browser() const { return cef_; }
    bool DeviceSettingOpen() const { return device_setting_open_; }
    bool SpeechGradingOpen() const { return b_is_outclass_speechgrading_; }
    NoticeWidget* OpenNotice() const { return notice_widget_; }
    QString LastCallId() const { return last_call_id_; }

signals:
    void JumpUrl(QString url);
    void BookALessonUrl(QString url);
    void emitQZPContentInfo(QString content);
    void emitCourseSubscribeMsg(int type, qulonglong begin_time, QString json);
    void EnterAgoraClass(QString webQzUrl);
    void CloseLastClass();

public slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadErrorSlot(QString lpwsUrl, bool bMain, int nError);
    void SlotNativeH5SuggestRefresh();
    void OnCoursePushMessage(unsigned long type, QString json, QSharedPointer<PushNotifyInfo> data);
    void QuitCurruntAnswerPage() {}
    void SlotCheckInClassRes(bool& res);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString BuildTimeTableUrl() const;
    void LoadUrl(const QString& url);
    void ReportAndPingHosts(const QString& url);
    void OnPingResult(const PingRes& res);
    void RegisterBroadcastSignal(bool connectSignal);
    void OnCourseSubscribePushMsg(unsigned long type, const QString& json,
                                  const QSharedPointer<PushNotifyInfo>& data);
    void SendCocosRules();
    void SendDeviceInfo();
    void OnBookALesson(const QString& content);
    void OnOpenUrl(const QString& content);
    void OnEnterClass(const QString& content);
    void onDealNoticeEnterClassJS(const QString& content);
    void onDealNoteBeforeClassJS(const QString& content);
    // The hand-off to the class manager; refused while another one runs
    // on this thread (the manager's handling may spin a local event loop).
    bool BeginHandOff(const char* function);
    void EndHandOff(const char* function);
    void EnterByCidAndStyle(quint64 courseId, int courseStyle);
    static void PlayShowPopSound();

    bool browser_created_ = false;
    QTimer* refresh_timer_ = nullptr;
    std::set<quint64> noticed_course_ids_;
    QPointer<NoticeWidget> notice_widget_;
    bool device_setting_open_ = false;
    quint64 course_id_ = 0;
    int course_style_ = 0;
    quint64 last_note_course_id_ = 0;
    QZCefQt* cef_ = nullptr;
    QString last_call_id_;
    QString pending_content_;
    bool handing_off_ = false;
    bool b_is_outclass_speechgrading_ = false;
};
