/*
 * Keeps one lesson's detail together with the widgets that present it, and lets callers read both
 * through plain getters. The class info comes in through the constructor, while the course detail
 * comes in through a slot with the same argument type that EnterClassDetailTask emits. The public
 * slots take clicks, pushes and scroll changes, and the protected handlers take the window's own
 * events. Pointers start null and flags start false, so a getter can be called before there is a
 * detail to report.
 */
#pragma once

#include "bus/PushNotifyInfo.h"
#include "student/ClassDetailRecords.h"

#include <QSharedPointer>
#include <QWidget>

class ClassDetailsGraphicsScene;
class ClassDetailsGraphicsView;
class ClassDetailsInfoWidget;
class ImageAutoZoomButton;
class ImageAutoZoomNoticeButton;
class OutClassCefBaseWidget;
class QPropertyAnimation;
class SoundImageWidget;

// The page of one lesson: its task cards along a path, the info banner,
// Toko commenting, and the web pages the cards open over it. It fetches the
// detail again whenever a web page closes or a push says the lesson changed.
//
// Threads: GUI thread.
class ClassDetailsWidget : public QWidget
{
    Q_OBJECT
    // For the test control and the product's road tests.
    Q_PROPERTY(int appliedReplies READ AppliedReplies)
    Q_PROPERTY(bool requestInFlight READ IsRequestInFlight)
    Q_PROPERTY(QString courseName READ CourseName)
    Q_PROPERTY(QString teacherName READ TeacherName)
public:
    ClassDetailsWidget(QSharedPointer<StudentClassInfo> classInfo, QWidget* parent);
    ~ClassDetailsWidget() override;

    void RequestClassDetail(bool isHistory);

    // For the shell's tests and the test control.
    ClassDetailsGraphicsScene* Scene() const { return m_scene; }
    // This and the other raw pointers handed out here are borrowed: a caller must not delete them,
    // and has to allow for null, their starting value.
    ClassDetailsGraphicsView* View() const { return m_view; }
    ClassDetailsInfoWidget* InfoWidget() const { return m_infoWidget; }
    ImageAutoZoomButton* BackButton() const { return m_backButton; }
    ImageAutoZoomNoticeButton* LookReportButton() const { return m_lookReportButton; }
    ImageAutoZoomButton* MoveLeftButton() const { return m_moveLeftButton; }
    ImageAutoZoomButton* MoveRightButton() const { return m_moveRightButton; }
    SoundImageWidget* Toko() const { return m_tokoWidget; }
    // Null at the start. Ask for it again at each use instead of keeping the pointer.
    OutClassCefBaseWidget* CurrentWebPage() const { return m_currentWebPage; }
    QWidget* ContentWidget() const { return m_contentWidget; }
    // Shares the page's own object, it does not copy it. A holder keeps that detail alive even
    // after the page has taken a newer one.
    QSharedPointer<QZCourseDetail> CourseDetail() const { return m_courseDetail; }
    // Also the reader of the requestInFlight property, so it can be queried by name through the
    // meta-object. Renaming it means changing the Q_PROPERTY line too.
    bool IsRequestInFlight() const { return m_requestInFlight; }
    bool IsHistory() const { return m_isHistory; }
    int PendingPushAction() const { return m_pendingPushAction; }
    int AppliedReplies() const { return m_appliedReplies; }
    QString CourseName() const { return m_courseDetail ? m_courseDetail->courseName : QString(); }
    // Empty in two cases: there is no detail yet, or the detail has no teacher name. The parser
    // logs an unreadable teachName and carries on, so an empty name does not prove that the fetch
    // failed.
    QString TeacherName() const { return m_courseDetail ? m_courseDetail->teachName : QString(); }
    // The sound Toko was last asked to speak ("" when none).
    QString LastTokoSound() const { return m_lastTokoSound; }
    QPropertyAnimation* ScrollAnimation() const { return m_scrollAnimation; }
    // Static, so a node type can be mapped without a page.
    static int GetSignType(int nodeType);

signals:
    void SignalGoBackToLastPage();

public slots:
    void OnMoveLeft();
    void OnMoveRight();
    void OnGoBack();
    // EnterClassDetailTask reports a failed fetch as a null pointer, so the argument has to be
    // tested before use.
    void OnFinishedRequestClassDetailSlot(QSharedPointer<QZCourseDetail> sp_course_detail);
    // Taken by value: the node stays alive for the whole call, even if the detail that listed it
    // is replaced meanwhile.
    void SlotClickDetailItem(QSharedPointer<QZCourseDetailNode> node);
    void OnGoBackToDetailslot();
    void SlotLookBookCourse(QString qs_url);
    void SlotPlayTreasureBox(int award_num);
    void SlotClickPlayback(QString qs_url);
    void SlotPlayTokoAnimation(QString qs_sound_path);
    void OnLookExpReport();
    void OnCoursePushMessage(unsigned long type, QString json, QSharedPointer<PushNotifyInfo> data);
    void QuitCurruntWebPage();
    void SlotHorizontalScrollChangeValue(int maxvalue, int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitUi();
    void ReleaseUi();
    void ApplyClassDetail(const QSharedPointer<QZCourseDetail>& detail);
    void PlayBeanForFinishedNode(const QSharedPointer<QZCourseDetail>& detail);
    void OpenQuestionNode(const QSharedPointer<QZCourseDetailNode>& node, bool preview);
    void OpenPictureBookNode(const QSharedPointer<QZCourseDetailNode>& node);
    void OpenCommonWebPage(qint64 appointId, qint64 courseId, int signType, const QString& url);
    // The three types are deduced from the arguments at each call, so the body must be visible to
    // the source that calls it.
    template <typename Page, typename Quit, typename Slot> void ShowWebPage(Page* page, Quit quit, Slot slot);
    void CloseCurrentWebPage();
    void SignAppointFlag(qint64 appointId, qint64 courseId, int type);
    void PlayEnterSound();
    void PlayTokoSound(const QString& soundPath, int delayMs);
    void PlayStatusSound(const QSharedPointer<QZCourseDetail>& detail);
    void BeginRequestLoading();
    void EndRequestLoading(int delayMs);
    void ConnectCoursePush(bool connectIt);
    qint64 AppointId() const;
    qint64 CourseId() const;

    QWidget* m_contentWidget = nullptr;
    ClassDetailsGraphicsScene* m_scene = nullptr;
    ClassDetailsGraphicsView* m_view = nullptr;
    ImageAutoZoomButton* m_backButton = nullptr;
    ImageAutoZoomNoticeButton* m_lookReportButton = nullptr;
    ClassDetailsInfoWidget* m_infoWidget = nullptr;
    ImageAutoZoomButton* m_moveLeftButton = nullptr;
    ImageAutoZoomButton* m_moveRightButton = nullptr;
    double m_viewScale = 1.0;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    // Null until a detail has been stored, which is why CourseName and TeacherName test it first.
    QSharedPointer<QZCourseDetail> m_courseDetail;
    QSharedPointer<StudentClassInfo> m_classInfo;
    OutClassCefBaseWidget* m_currentWebPage = nullptr;
    SoundImageWidget* m_tokoWidget = nullptr;
    bool m_enterSoundPlayed = false;
    bool m_requestInFlight = false;
    bool m_isHistory = false;
    int m_pendingPushAction = 0;
    QString m_lastTokoSound;
    int m_appliedReplies = 0;
};
