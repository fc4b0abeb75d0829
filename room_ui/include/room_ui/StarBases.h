#pragma once

#include "imora/IClassMgr.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>

class QLabel;
class QPushButton;
class QSoundEffect;
class ViewStarBase;

// One receiver of a star award: a member for person stars, a group for
// group stars; the view fills the name and the landing rectangle.
struct PlayStartInfo
{
    quint64 uid = 0;
    QString name;
    int starCount = 0;
    QRect rect;
};
Q_DECLARE_METATYPE(PlayStartInfo)

// One row of the class's star totals.
struct PersonStarInfo
{
    quint64 uid = 0;
    quint32 stars = 0;
};

// The star kinds of the notice's "starType"; rooms may give further values
// a meaning of their own.
enum StarType : long
{
    STAR_TYPE_PERSON = 0,
    STAR_TYPE_GROUP = 1,
};

// The room-independent half of the stars: builds the star award as a
// general notice of the class, decodes the notices of every member (its own
// echoed one included), has the paired star view place and play them,
// uploads its own awards to the back-end and fetches the class's star
// totals. User data 4 and 131 carry room-specific star messages that only
// derived models read.
//
// Threads: GUI thread only: class notices come through the class sink there,
// HTTP replies are queued to the model.
class QZUIROOM_API ModelStarBase : public RoomModelDelegate, public IClassSink
{
    Q_OBJECT
public:
    static constexpr unsigned long kStarCountTask = 3;
    static constexpr unsigned long kAddStarTask = 6;
    static constexpr long kStudentStarKey = 4;
    static constexpr long kTeacherStarKey = 131;
    static constexpr int kRequestTimeoutMs = 10000;

    explicit ModelStarBase(const RoomContext* context);
    ~ModelStarBase() override;

    void InitModel() override {}
    void UnInitModel() override {}
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void RegisterConsistentStorageHandle() override {}
    void RegisterClassTransferDataHandle() override {}
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    int OnGeneralNotice(const GeneralNotice_S2C* record) override;
    int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* record) override;

    // The compact notice text of an award (the class key and sender from
    // the room).
    void MakeAddSvcDataJson(long starType, const QVector<quint64>& receivers, int starAdd,
                            QString& out) const;
    static bool ParseGetStarCount(const QByteArray& reply, QVector<PersonStarInfo>& out);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

protected:
    virtual void GetCourseStarCount();
    virtual void StudentRecvStarMsg(quint64 senderUid, QString text);
    virtual void TeacherRecvStarMsg(quint64 senderUid, QString text);
    virtual void SetPersonStarCount(const QVector<PersonStarInfo>& stars);
    virtual bool CanPlayStarAnimation(quint64 senderUid, const QVector<PlayStartInfo>& receivers);

    // The award to the class; nothing for no receivers.
    void SendSvcForAddStarCount(long starType, const QVector<quint64>& receivers, int starAdd);
    void UploadPhpAddStar(bool senderIsTeacher, long starType, const QVector<PlayStartInfo>& receivers,
                          int starAdd);
    // The star view, or null.
    ViewStarBase* StarView() const;

private:
    bool ParseSendStarNoticeJson(const QString& notice, QVector<PlayStartInfo>& receivers, quint64& cid,
                                 quint64& senderId, long& starType, long& starAdd);
    // Steps shared by the own reply and the others' notices; true when
    // decoded.
    bool TakeNotice(quint64 classId, const QString& text, const char* function, quint64& senderId,
                    long& starType, long& starAdd, QVector<PlayStartInfo>& receivers);
};

// The on-screen half of the stars: whether this member hears and sees an
// award, then the hooks through which each room's view counts it; and the
// star counter of the room caption. Rooms derive their views from it.
//
// Threads: GUI thread only.
class QZUIROOM_API ViewStarBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewStarBase(const RoomContext* context);
    ~ViewStarBase() override;

    void InitView() override {}
    void UnInitView() override {}
    void DestroyAllWnd() override { m_destroyed = true; }
    void RegisterNotify() override {}

    virtual bool GetCurUserIsExistGroup(const QVector<PlayStartInfo>& receivers);
    virtual void AddPersonStarCount(const QVector<PlayStartInfo>& receivers);
    virtual void AddGroupStarCount(const QVector<PlayStartInfo>& receivers);
    virtual void ShowStarTip();
    virtual bool GetStarPos(QVector<PlayStartInfo>& receivers);
    virtual void SetPersonStarCount(const QVector<PersonStarInfo>& stars);

    void PlayRoomStar(const QVector<PlayStartInfo>& receivers, int starType);
    // Awards this member saw and heard (tests and the test-mode socket).
    int AwardsPlayed() const { return m_awardsPlayed; }

    // "<program folder>/sound/starpop.wav" and "<program folder>/animal/star.webp".
    static QString StarSoundPath();
    static QString StarAnimationPath();

public slots:
    void OnSendStarResultSlot(const QVector<PlayStartInfo>& vec_star_rect, int star_type);

protected:
    void CreateCaptionStar(QPushButton** button, QLabel** label);

private:
    void PlaySound();

    bool m_destroyed = false;
    int m_awardsPlayed = 0;
    QSoundEffect* m_sound = nullptr;
};
