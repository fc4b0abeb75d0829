#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/StarBases.h"

#include <QPointer>
#include <QSharedPointer>
#include <functional>

class QLabel;
class QPushButton;

// The one-to-one room's stars: the teacher's award button (at most one
// award in 10 seconds, only with the student in the room unless it is a
// demo classroom), the courseware's awards on the student's side, the
// student's running total carried in user data 4 ({"num" : N}) and 131,
// and the choice between the star notice (both clients on the 2020
// platform) and playing the award locally.
//
// Threads: GUI thread only (bus signals are queued there).
class ModelStar1V1 : public ModelStarBase
{
    Q_OBJECT
public:
    static constexpr unsigned long kAwardTask = 4;
    static constexpr int kAwardTimeoutMs = 30000;

    explicit ModelStar1V1(const RoomContext* context);
    ~ModelStar1V1() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    // The teacher's award, from the view's button.
    bool TeacherSendCaptionStar(quint64 uid, int added, int total);

    bool PeerH5Star() const { return b_peer_h5_star_; }
    bool StudentNewPlatform() const { return b_student_new_platform_; }
    bool TeacherNewPlatform() const { return b_teacher_new_platform_; }
    int KnownTotal() const { return int_star_num_; }

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnStarData(QString strJson);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

protected:
    void StudentRecvStarMsg(quint64 senderUid, QString text) override;
    void TeacherRecvStarMsg(quint64 senderUid, QString text) override;
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override;
    // The credit award request; its address (empty when it cannot be built).
    QString SendAwardRequest(bool fromTeacher, int stars);

private:
    void RegisterBroadcastSignal(bool connect);
    // The award played in this room only.
    void PlayLocally(quint64 uid, int added);
    // "num" of a payload, or false when it is no JSON object.
    static bool ReadTotal(const QString& text, int& num, bool& hasNum);

    bool b_peer_h5_star_ = false;
    bool b_student_new_platform_ = false;
    bool b_teacher_new_platform_ = false;
    int int_star_num_ = 0;
};

// The caption's star counter: the student's total, and for the teacher the
// award button.
class ViewStar1V1 : public ViewStarBase
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    static constexpr qint64 kAwardGapSec = 10;

    explicit ViewStar1V1(const RoomContext* context);
    ~ViewStar1V1() override;

    void InitView() override;
    void RegisterNotify() override {}
    void AddPersonStarCount(const QVector<PlayStartInfo>& receivers) override;
    bool GetStarPos(QVector<PlayStartInfo>& receivers) override;
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override;

    // Server-corrected seconds unless a test gives its own clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    QPushButton* Button() const { return caption_star_button_; }
    QLabel* CountLabel() const { return star_count_label_; }
    int Total() const { return int_star_count_; }
    // The text of the last tip shown (tests).
    QString LastTip() const { return m_lastTip; }

public slots:
    void OnClickSendStarSlot();

private:
    void ShowTip(const QString& text);
    void ShowTotal();

    QPushButton* caption_star_button_ = nullptr;
    QLabel* star_count_label_ = nullptr;
    int int_star_count_ = 0;
    qint64 llong_last_send_time_ = 0;
    Clock m_clock;
    QString m_lastTip;
};
