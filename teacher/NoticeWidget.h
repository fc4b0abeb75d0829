#pragma once

#include "room_ui/TemplateQZDialog.h"

class QLabel;
class QPushButton;
class QTimer;

// The small dialog that counts down to a lesson's start and offers the
// teacher "Enter Classroom"; it closes itself a given time after the
// countdown ran out. The timetable page owns it and handles sigEnterRoom.
//
// Threads: GUI thread.
class NoticeWidget : public TemplateQZDialog
{
    Q_OBJECT
public:
    explicit NoticeWidget(QWidget* parent = nullptr);
    ~NoticeWidget() override;

    QString GetDialogTitle() override { return QString(); }
    QWidget* GetCenterWidget() override { return this; }
    bool CanCloseDialog() override { return true; }
    void OnDialogClose() override {}

    void setNoticeInfo(bool wrongRoom, int countdownSeconds, int closeDelaySeconds, bool showEnterButton);

    QString NoticeText() const;
    int CountdownSeconds() const { return countdown_seconds_; }
    QPushButton* EnterButton() const { return m_pBtnEnterClassRoom; }

signals:
    void sigEnterRoom();

private slots:
    void on_m_pBtnEnterClassRoom_clicked();

private:
    void UpdateNoticeText();

    QLabel* m_pLabelNoticeTip = nullptr;
    QPushButton* m_pBtnEnterClassRoom = nullptr;
    int countdown_seconds_ = 0;
    bool is_wrong_room_ = false;
    QTimer* countdown_timer_ = nullptr;
};
