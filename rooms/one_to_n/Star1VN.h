#pragma once

#include "room_ui/StarBases.h"

#include <QPointer>

class QLabel;
class QPushButton;

// Stars of a style-26 lecture's student: the courseware's awards (the
// board's star message) and the room's own awards play towards the
// caption's counter and are reported to the back-end; the counter starts
// from the course's totals and grows after each animation. Star user data
// (4, 131) has no effect in this room.
//
// Threads: GUI thread; the bus's star message arrives queued on it.
class ModelStar1VN : public ModelStarBase
{
    Q_OBJECT
public:
    explicit ModelStar1VN(const RoomContext* context);

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}

public slots:
    bool OnStarData(QString strJson);
    void OnSendStar(qulonglong receiversValue, long starType, long starAdd);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

protected:
    void SetPersonStarCount(const QVector<PersonStarInfo>&) override {}

private:
    void SendStar(long starType, long starAdd);
};

class ViewStar1VN : public ViewStarBase
{
    Q_OBJECT
public:
    explicit ViewStar1VN(const RoomContext* context);

    void InitView() override;
    void AddPersonStarCount(const QVector<PlayStartInfo>& receivers) override;
    bool GetStarPos(QVector<PlayStartInfo>& receivers) override;
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override;
    int StarCount() const { return starCount; }

private:
    void ShowCount();

    QPointer<QPushButton> starButton;
    QPointer<QLabel> starLabel;
    int starCount = 0;
};
