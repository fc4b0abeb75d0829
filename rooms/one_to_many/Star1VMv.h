#pragma once

#include "room_ui/StarBases.h"

#include <QJsonObject>
#include <QPointer>
#include <QVector>

class MultiMemberListWidget;
class QTimer;
class StarTipWnd;

// The room's stars: a member's or a group's star from the teacher's
// controls goes to the class as one notice; every member reads the
// notices (group stars and witnesses included) and counts them on the
// tiles, headers and wall tiles; the class's totals arrive when the room
// opens. Only a teacher's notice counts.
//
// Threads: GUI thread.
class ModelStar1VMv : public ModelStarBase
{
    Q_OBJECT
public:
    explicit ModelStar1VMv(const RoomContext* context);

    void InitModel() override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    int OnGeneralNotice(const GeneralNotice_S2C* record) override;
    int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* record) override;

    static bool ParseStarCount(const QByteArray& body, QVector<PersonStarInfo>& groups,
                               QVector<PersonStarInfo>& persons);

public slots:
    void slotSendStar(qulonglong uid, long star_type, long num);
    void slotSendGroupStar(qulonglong gid);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

private:
    bool HandleSvcData(const QString& notice, bool isReply);
    void HandleSvcData(const QJsonObject& data, bool isReply);
    static void ParseStarInfo(const QJsonValue& value, const char* idKey, const char* function,
                              const char* notArray, QVector<PersonStarInfo>& out);
    bool IsDemo() const;
};

class ViewStar1VMv : public ViewStarBase
{
    Q_OBJECT
public:
    static constexpr int kTipMs = 1500;

    explicit ViewStar1VMv(const RoomContext* context);
    ~ViewStar1VMv() override;

    void DestroyAllWnd() override;
    bool GetCurUserIsExistGroup(const QVector<PlayStartInfo>& receivers) override;
    void AddPersonStarCount(const QVector<PlayStartInfo>& receivers) override;
    void AddGroupStarCount(const QVector<PlayStartInfo>& receivers) override;
    // A student's own stars and its groups' stars, one tip each in turn.
    void ShowStarTip() override;
    bool GetStarPos(QVector<PlayStartInfo>& receivers) override;
    void GetGroupStarPos(QVector<PlayStartInfo>& receivers);
    bool AdjustStarPos(QRect& rect);
    void SetStarCount(const QVector<PersonStarInfo>& groups, const QVector<PersonStarInfo>& persons);
    bool GetMemberList();
    StarTipWnd* TipWindow() const;
    int QueuedTips() const { return m_tips.size(); }

signals:
    void signalGetStarPos(qulonglong uid, QRect& rect, bool& b_on_wall);
    void signalAddPersonStar(qulonglong uid, int add_count);
    void signalAddGroupStar(qulonglong gid, int add_count);

protected slots:
    void slotShowNextStarTip();

private:
    QPointer<MultiMemberListWidget> m_list;
    // The targets of the star being placed that earn the student a tip;
    // they join the queue only when the star is played.
    QVector<PlayStartInfo> m_candidates;
    QVector<PlayStartInfo> m_tips;
    QPointer<StarTipWnd> m_tipWnd;
    QTimer* m_tipTimer = nullptr;
};
