#pragma once

#include "room_ui/StarBases.h"
#include "widgets/ImageColorButton.h"

#include <QPointer>

// Stars: person stars only, one per target, counted on the members' tiles.
// A notice plays with sound and animation when the teacher sent it or this
// member is a target; otherwise the tiles only count it. Only the teacher's
// model sends: a star button (whatever number it asks for gives one star)
// and the control bar's send-to-all button.
//
// Threads: GUI thread.
class ModelStar1V4 : public ModelStarBase
{
    Q_OBJECT
public:
    explicit ModelStar1V4(const RoomContext* context) : ModelStarBase(context) {}

    void InitModel() override;
    bool CanPlayStarAnimation(quint64 senderUid, const QVector<PlayStartInfo>& receivers) override;

    using ModelStarBase::SendSvcForAddStarCount;
};

class ModelStarTeacher1V4 : public ModelStar1V4
{
    Q_OBJECT
public:
    explicit ModelStarTeacher1V4(const RoomContext* context) : ModelStar1V4(context) {}

    void InitModel() override;
    void UnInitModel() override;

public slots:
    void SlotSendUserStar(qulonglong uid, long starType, long num);

private:
    QMetaObject::Connection m_sendStar;
};

class ViewStar1V4 : public ViewStarBase
{
    Q_OBJECT
public:
    explicit ViewStar1V4(const RoomContext* context) : ViewStarBase(context) {}

    void AddPersonStarCount(const QVector<PlayStartInfo>& receivers) override;
    bool GetStarPos(QVector<PlayStartInfo>& receivers) override;
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override;
};

class ViewStarTeacher1V4 : public ViewStar1V4
{
    Q_OBJECT
public:
    explicit ViewStarTeacher1V4(const RoomContext* context) : ViewStar1V4(context) {}

    void InitView() override;

public slots:
    void OnBtnSendAllStar();

private:
    QPointer<ImageColorButton> m_sendAll;
};
