#pragma once

#include "bus/PushNotifyInfo.h"
#include "student/StudentRecords.h"
#include "widgets/AnimatedButtons.h"

#include <QGraphicsItem>
#include <QPixmap>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;
class QPropertyAnimation;
class SoundImageWidget;
class StudentFirstPageTask;
class StudentTimeTableScene;
class StudentTimeTableView;

// The airship drifting over the timetable while it is visible.
class AirshipWidget : public QWidget
{
    Q_OBJECT
public:
    AirshipWidget(const QString& picture, QWidget* parent);
    QPropertyAnimation* Animation() const { return m_animation; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPropertyAnimation* m_animation = nullptr;
};

class GraphicsAirship : public QGraphicsItem
{
public:
    explicit GraphicsAirship(const QString& picture);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPixmap m_picture;
};

// The profile entry: the button with the student's round photo.
class StudentTimetableAutoZoomButton : public ImageAutoZoomButton
{
    Q_OBJECT
public:
    StudentTimetableAutoZoomButton(const QString& picture, int durationMs, QWidget* parent);
    void SetStudentPicture(const QPixmap& pic);
    QPixmap StudentPicture() const { return m_picture; }
    static QPixmap MakeRoundPixmap(const QPixmap& pic, int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// An animated entry with a red notice dot.
class ImageAnimationNoticeButton : public ImageAnimationButton
{
    Q_OBJECT
public:
    ImageAnimationNoticeButton(int frameIntervalMs, QWidget* parent);
    void SetNotice(bool notice);
    bool Notice() const { return m_notice; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_notice = false;
    QPixmap m_red;
};

// The student's first page: the carousel of coming lessons, the profile,
// bean, my-classes and Toko park entries, the after-class entries with
// their notice dots, the airship and the mascot. It loads itself through
// the first-page requests and reloads on a course push (once, after the
// load running).
//
// Threads: GUI thread.
class StudentTimetableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StudentTimetableWidget(QWidget* parent = nullptr);
    ~StudentTimetableWidget() override;

    void RequestFirstPage();

    // For the shell and tests.
    StudentTimeTableScene* Scene() const { return m_scene; }
    StudentTimeTableView* View() const { return m_view; }
    StudentFirstPageTask* Task() const { return m_task; }
    ImageAnimationNoticeButton* ReviewEntry() const { return m_review; }
    ImageAnimationNoticeButton* UnitEntry() const { return m_unit; }
    ImageAutoZoomButton* MyClassEntry() const { return m_myClass; }
    ImageAutoZoomButton* TokoParkEntry() const { return m_tokoPark; }
    StudentTimetableAutoZoomButton* MyPellEntry() const { return m_myPell; }
    ImageAutoZoomButton* BeansEntry() const { return m_beans; }
    SoundImageWidget* Toko() const { return m_toko; }
    AirshipWidget* Airship() const { return m_airship; }
    bool Loading() const { return m_loading; }
    bool RefreshPending() const { return m_refreshPending; }
    int CurrentPage() const { return m_currentPage; }
    QSharedPointer<StudentUserInfo> UserInfo() const { return m_userInfo; }
    static QString LevelText(int level);
    static QString BeanRulesText();

signals:
    void ShowAfterClassReviewSignal();
    void ShowUnitTaskSignal();
    void ShowMyClassSignal();
    void ShowTokoParkSignal();
    void ShowMyPellSignal();
    void UpdateGlobalConfSignal(QSharedPointer<StudentGlobalConf> data);
    void UpdateStudentTaskUrkSignal(QSharedPointer<StudentTaskUrlConf> data);
    void SignalClickCardItem(int status, QSharedPointer<StudentClassInfo> p_class_info);

public slots:
    void OnFinishedGetGlobalConfSlot(bool result, QString qs_message, QSharedPointer<StudentGlobalConf> data);
    void OnFinishedGetStudentTaskConfSlot(bool result, QString qs_message,
                                          QSharedPointer<StudentTaskUrlConf> data);
    void OnFinishedGetUserInfoSlot(bool result, QString qs_message, QSharedPointer<StudentUserInfo> data);
    void OnFinishedGetClassInfoSlot(bool result, QString qs_message,
                                    QList<QSharedPointer<StudentClassInfo>> data, int page);
    void OnNeedReceiveCardSlot();
    void OnFinishedGetStudentPicture(QPixmap pic);
    void OnShowBeanMessage();
    void StartTokoLoading();
    void FinishedTokoLoading(int mstime);
    void OnCoursePushMessage(unsigned long type, QString json, QSharedPointer<PushNotifyInfo> data);
    void SlotRequestNextPage();
    void OnUpdateLightStatus(bool light);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void InitUi();
    void PlaceAirship();
    void PlayTokoGreeting();
    void SetLevelText(int level);
    void FailFirstPage(const QString& message);

    StudentTimeTableView* m_view = nullptr;
    StudentTimeTableScene* m_scene = nullptr;
    AirshipWidget* m_airship = nullptr;
    ImageAnimationNoticeButton* m_review = nullptr;
    ImageAnimationNoticeButton* m_unit = nullptr;
    ImageAutoZoomButton* m_myClass = nullptr;
    ImageAutoZoomButton* m_tokoPark = nullptr;
    StudentTimetableAutoZoomButton* m_myPell = nullptr;
    ImageAutoZoomButton* m_beans = nullptr;
    StudentFirstPageTask* m_task = nullptr;
    QSharedPointer<StudentUserInfo> m_userInfo;
    SoundImageWidget* m_toko = nullptr;
    QPixmap m_beamBackground;
    QPixmap m_plainBackground;
    bool m_light = true;
    bool m_greetOnce = true;
    bool m_loading = false;
    bool m_refreshPending = false;
    int m_currentPage = 1;
};
