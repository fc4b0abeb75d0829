#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

class AutoSwitchSDKNotice;

// The one-to-one room's automatic engine switch. Engine errors become an
// offer to the teacher (a notice over the chat) to reconnect the engine in
// use or to switch to the next allowed one; the student's client forwards
// its own errors to the teacher (user data 132) and follows the teacher's
// answer (133: reconnect, or expect a switch). How often the offer may
// come, how long it waits, its texts and which codes switch rather than
// reconnect come from the strategy engine at start.
//
// Threads: GUI thread; the engine's reports arrive queued through the bus.
class ModelAutoSwitchSDK1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kStudentErrorKey = 132;
    static constexpr long kTeacherOrderKey = 133;

    // Milliseconds on one monotonic clock (tests turn it).
    using Clock = std::function<quint32()>;
    // Where user data goes (tests record it).
    using Sender = std::function<void(quint16 key, const QString& text)>;

    explicit ModelAutoSwitchSDK1V1(const RoomContext* context);
    ~ModelAutoSwitchSDK1V1() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    void DealSdkErrorCode(quint32 type, quint32 code);
    void OnStudentRequestSwitchSDK(quint64 senderUid, const QString& content);
    void OnTeacherRequestStudentReconnectSDK(quint64 senderUid, const QString& content);
    void OnSwitchNoticeFinished(bool reconnect);

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetSender(Sender sender) { m_sender = std::move(sender); }
    EAVSDKType PendingEngine() const { return e_switch_sdk_; }
    quint32 NoticeCount() const { return ulong_show_switch_sdk_notice_times_; }
    const QMap<int, int>& SwitchModes() const { return map_switch_sdk_mode_; }
    quint32 MaxNotices() const { return ulong_max_show_switch_sdk_notice_frequency_; }
    quint32 IntervalSec() const { return ulong_min_show_switch_sdk_notice_interval_; }
    quint32 WaitSec() const { return ulong_max_wait_time_; }

    // The error code table: the strategy key of each code and its mode when
    // the key is absent.
    struct CodeRow
    {
        const char* key;
        int code;
        int defaultMode;
    };
    static const QVector<CodeRow>& CodeTable();

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    void OnAVSDKValidList(QVector<EAVSDKType> lpSDKList);
    void OnSdkErrorCode(unsigned long dwType, unsigned long dwCode);

private:
    void RegisterBroadcastSignal(bool connect);
    void Send(long key, const QJsonObject& payload);
    void ReportSdkSwitch();
    quint32 Now() const;

    quint32 ulong_max_show_switch_sdk_notice_frequency_ = 0;
    quint32 ulong_min_show_switch_sdk_notice_interval_ = 0;
    quint32 ulong_max_wait_time_ = 0;
    quint32 ulong_show_switch_sdk_notice_times_ = 0;
    quint32 ulong_last_notice_time_ = 0;
    QMap<int, int> map_switch_sdk_mode_;
    EAVSDKType e_switch_sdk_ = SDK_NONE;
    quint32 ulong_switch_reason_ = 0;
    bool b_student_need_ = false;
    int int_sdk_index_ = -1;
    QString teacher_notice_text_;
    QString student_notice_text_;
    QVector<EAVSDKType> vec_valid_sdk_;
    EAVSDKType e_current_sdk_ = SDK_NONE;
    Clock m_clock;
    Sender m_sender;
};

// The notice of the engine switch over the room's chat; the notice deletes
// itself when closed, so the view only watches it.
class ViewAutoSwitchSDK1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewAutoSwitchSDK1V1(const RoomContext* context);
    ~ViewAutoSwitchSDK1V1() override;

    void DestroyAllWnd() override;
    void OnMove() override {}

    void ShowSwitchNotice(quint32 waitSec, const QString& text, bool studentNeed);
    bool IsNoticeShowing() const;
    void CloseSwitchNotice();
    AutoSwitchSDKNotice* Notice() const;

private:
    void OnNoticeFinished(int result, bool studentNeed);

    QPointer<AutoSwitchSDKNotice> m_notice;
};
