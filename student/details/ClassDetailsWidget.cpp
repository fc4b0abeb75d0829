/*
 * Runs the page for one class, joining the scrolling scene, the info widget, the buttons, the
 * sound widget and the web page that may cover them. RequestClassDetail starts a fetch, the reply
 * goes through OnFinishedRequestClassDetailSlot to ApplyClassDetail, and EndRequestLoading then
 * settles the loading layer and any push that came in meanwhile. Clicks in the scene arrive as
 * signals and open an embedded page, go to the system browser or pass the course to
 * MainCommonBridge. While m_currentWebPage is set, a request only refreshes that page, so the
 * return paths clear it before they ask for new detail. ReleaseUi can run on close and again on
 * destruction, so it has to bear a second run.
 */
#include "ClassDetailsWidget.h"

#include "ClassDetailsInfoWidget.h"
#include "ClassDetailsItems.h"
#include "ClassDetailsScene.h"
#include "PlayTreasureBox.h"
#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "student/MainUIStudentBridge.h"
#include "student/OutClassCefBaseWidget.h"
#include "student/StudentWebPages.h"
#include "urls/StudentUrlManager.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/SoundImageWidget.h"

#include <QDesktopServices>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QUrl>

namespace {

const int kToastMs = 3000;
const int kHideMs = 1500;
const unsigned long kSignAppointFlagTask = 23;
// Keeps the low 56 bits of a pushed cid and drops the top byte, so 0x0100000000000005 compares as
// 5 with an appointment id.
const quint64 kCidMask = 0x00FFFFFFFFFFFFFFull;

// Holds 1 once the greeting has been started for this appointment, so it is not repeated when the
// page is built again.
QString EnterDetailsKey(qint64 appointId)
{
    return QStringLiteral("/EnterDetails/%1").arg(appointId);
}

// Holds 1 once the report of this appointment has been opened, which keeps the notice mark off its
// button from then on.
QString LookExpReportKey(qint64 appointId)
{
    return QStringLiteral("/LookExpReport/%1").arg(appointId);
}

ImageAutoZoomButton* PictureButton(const QString& picture, QWidget* parent)
{
    return new ImageAutoZoomButton(classdetails::ImagePath(picture), 300, parent);
}

} // namespace

// InitUi comes before PlayEnterSound because the greeting needs m_tokoWidget. Pushes are connected
// last, when the widgets their handler can reach exist. The two metatypes are registered so that
// the shared pointers can also travel through queued connections.
ClassDetailsWidget::ClassDetailsWidget(QSharedPointer<StudentClassInfo> classInfo, QWidget* parent)
    : QWidget(parent), m_classInfo(std::move(classInfo))
{
    setObjectName(QStringLiteral("ClassDetailsWidget"));
    qRegisterMetaType<QSharedPointer<QZCourseDetailNode>>("QSharedPointer<QZCourseDetailNode>");
    qRegisterMetaType<QSharedPointer<QZCourseDetail>>("QSharedPointer<QZCourseDetail>");
    InitUi();
    PlayEnterSound();
    ConnectCoursePush(true);
}

// Pushes are cut off first, so none can start a request while the widgets go. The class info is
// dropped only after ReleaseUi.
ClassDetailsWidget::~ClassDetailsWidget()
{
    ConnectCoursePush(false);
    ReleaseUi();
    m_classInfo.reset();
    m_courseDetail.reset();
}

void ClassDetailsWidget::InitUi()
{
    // Parent of everything but the web pages, so ShowWebPage can hide the whole page with one call
    // and CloseCurrentWebPage can bring it back.
    m_contentWidget = new QWidget(this);
    m_scene = new ClassDetailsGraphicsScene(m_classInfo, m_contentWidget);
    m_view = new ClassDetailsGraphicsView(m_scene, m_contentWidget);
    m_scene->SetView(m_view);
    connect(m_scene, &ClassDetailsGraphicsScene::SignalClickDetailItem, this,
            &ClassDetailsWidget::SlotClickDetailItem);
    connect(m_scene, &ClassDetailsGraphicsScene::SignalClickPlayback, this,
            &ClassDetailsWidget::SlotClickPlayback);
    connect(m_scene, &ClassDetailsGraphicsScene::SignalPlayTreasureBox, this,
            &ClassDetailsWidget::SlotPlayTreasureBox);
    connect(m_scene, &ClassDetailsGraphicsScene::SignalPlayTokoAnimation, this,
            &ClassDetailsWidget::SlotPlayTokoAnimation);

    // A child of the view, not of m_contentWidget like the other buttons, so ReleaseUi deletes it
    // before it schedules the view for deletion.
    m_backButton = PictureButton(QStringLiteral("/stuclassdeatails/go_back.png"), m_view);
    m_backButton->setObjectName(QStringLiteral("ClassDetailsBackButton"));
    m_backButton->raise();
    m_backButton->show();
    connect(m_backButton, &QPushButton::clicked, this, &ClassDetailsWidget::OnGoBack);

    m_lookReportButton = new ImageAutoZoomNoticeButton(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/look_report.png")), 300, m_contentWidget);
    m_lookReportButton->setObjectName(QStringLiteral("ClassDetailsLookReportButton"));
    // A missing key reads as 0, so the notice shows until OnLookExpReport writes 1 for this
    // appointment.
    if (IniManager::GetSubConfigIniIntValue(LookExpReportKey(AppointId()), 0) == 0) {
        m_lookReportButton->SetShowNotice(true);
    }
    connect(m_lookReportButton, &QPushButton::clicked, this, &ClassDetailsWidget::OnLookExpReport);
    m_lookReportButton->raise();
    // Stays hidden until ApplyClassDetail receives a detail with a report address.
    m_lookReportButton->hide();

    m_infoWidget = new ClassDetailsInfoWidget(m_classInfo, m_contentWidget);
    connect(m_infoWidget, &ClassDetailsInfoWidget::SignalLookBookCourse, this,
            &ClassDetailsWidget::SlotLookBookCourse);
    m_infoWidget->raise();
    m_infoWidget->show();

    m_moveLeftButton = PictureButton(QStringLiteral("/stuclassdeatails/move_left.png"), m_contentWidget);
    // The handlers are named for the way the content moves, not for the button: the left button
    // calls OnMoveRight, which lowers the scroll value. The right button is wired to OnMoveLeft in
    // the same way.
    connect(m_moveLeftButton, &QPushButton::clicked, this, &ClassDetailsWidget::OnMoveRight);
    m_moveLeftButton->raise();
    m_moveLeftButton->hide();
    m_moveRightButton = PictureButton(QStringLiteral("/stuclassdeatails/move_right.png"), m_contentWidget);
    connect(m_moveRightButton, &QPushButton::clicked, this, &ClassDetailsWidget::OnMoveLeft);
    m_moveRightButton->raise();
    m_moveRightButton->hide();

    connect(m_view, &ClassDetailsGraphicsView::SignalHorizontalScrollChangeValue, this,
            &ClassDetailsWidget::SlotHorizontalScrollChangeValue);
    // Sets the arrows once by hand, since no scroll signal has arrived yet. At value 0 the left
    // arrow is hidden, and the right one shows only if the maximum is not 0.
    SlotHorizontalScrollChangeValue(m_view->horizontalScrollBar()->maximum(), 0);
    m_scrollAnimation = new QPropertyAnimation(m_view->horizontalScrollBar(), "value", m_contentWidget);

    m_tokoWidget = new SoundImageWidget(m_contentWidget);
    m_tokoWidget->hide();
    m_tokoWidget->raise();
}

// Every pointer released here is nulled, so the second run from the destructor finds nothing to
// free and late resize, show or hide events can test for it. The view is deleted later while the
// scene goes at once; a QGraphicsScene detaches itself from its views when destroyed, so the
// waiting view keeps no dangling scene.
void ClassDetailsWidget::ReleaseUi()
{
    delete m_lookReportButton;
    m_lookReportButton = nullptr;
    delete m_backButton;
    m_backButton = nullptr;
    if (m_view) {
        m_view->close();
        m_view->deleteLater();
        m_view = nullptr;
    }
    delete m_scene;
    m_scene = nullptr;
    delete m_scrollAnimation;
    m_scrollAnimation = nullptr;
    CloseCurrentWebPage();
}

// Returns 0 without class info; the ini keys and the sign request then use that 0.
qint64 ClassDetailsWidget::AppointId() const
{
    return m_classInfo ? m_classInfo->appointId : 0;
}

// Returns 0 until a detail with a course has arrived, so a flag sent before the first reply
// carries course id 0.
qint64 ClassDetailsWidget::CourseId() const
{
    return m_courseDetail && m_courseDetail->course ? m_courseDetail->course->GetCourseId() : 0;
}

// --- layout ---

void ClassDetailsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_contentWidget->setGeometry(0, 0, w, h);
    if (m_view && m_scene) {
        m_view->setGeometry(0, 0, w, h);
        int sceneWidth = 0;
        int sceneHeight = 0;
        m_scene->GetSceneSize(sceneWidth, sceneHeight);
        m_scene->setSceneRect(0, 0, sceneWidth, sceneHeight);
        // scale() multiplies the current transform, so without this reset each resize would
        // compound the earlier factors.
        m_view->resetTransform();
        // The scene width cancels out, leaving the smaller of w / 2458 and h / sceneHeight. A 1229
        // by 768 widget with a scene height of 1536 gives 0.5 on both sides. A scene wider than
        // 2458 therefore does not shrink to fit but runs past the view and is reached by
        // scrolling.
        m_viewScale = qMin(double(sceneWidth) / ClassDetailsGraphicsScene::kDesignWidth * w / sceneWidth,
                           double(h) / sceneHeight);
        m_view->scale(m_viewScale, m_viewScale);
        // Each resize returns to the left end of the path.
        m_view->horizontalScrollBar()->setValue(0);
    }
    // Centres are fractions of the width and height, but both sides of a button come from the
    // height, so it stays square in any window shape. At 2458 by 1536 the back button is 140
    // pixels wide, centred near (130, 118), with a second size of 154. Null buttons are skipped
    // because ReleaseUi may already have deleted them.
    auto place = [w, h](ImageAutoZoomButton* button, double cx, double cy, double side) {
        if (button) {
            const QSizeF normal(side * h, side * h);
            button->SetCenterPointSize(normal, normal * 1.1, QPointF(cx * w, cy * h));
        }
    };
    place(m_backButton, 0.0528885, 0.0768229, 0.091145);
    place(m_lookReportButton, 0.923515, 0.12109, 0.13802);
    place(m_moveLeftButton, 0.03498779, 0.5, 0.111979);
    place(m_moveRightButton, 0.96501221, 0.5, 0.111979);
    // Centred along the top edge: 65 percent of the width, with about 17 percent left free on
    // either side.
    m_infoWidget->setGeometry(static_cast<int>((w - 0.651749 * w) / 2), 0, static_cast<int>(0.651749 * w),
                              static_cast<int>(0.2233 * h));
    if (m_currentWebPage) {
        m_currentWebPage->setGeometry(0, 0, w, h);
        m_currentWebPage->raise();
    }
    // Both rectangles have the same size and touch the right edge. The first ends at the bottom of
    // the page; the second starts at 0.859375 of the height, so only its top 14 percent is inside.
    // With a height of 1536 they start at 872 and 1320.
    m_tokoWidget->SetPlayAndStopGeometry(QRect(static_cast<int>(0.642 * w),
                                               static_cast<int>((1 - 0.43229) * h),
                                               static_cast<int>(0.358 * w), static_cast<int>(0.43229 * h)),
                                         QRect(static_cast<int>(0.642 * w), static_cast<int>(0.859375 * h),
                                               static_cast<int>(0.358 * w), static_cast<int>(0.43229 * h)));
}

// Decorations run only between a show and a hide event, so a hidden page does not keep them going.
void ClassDetailsWidget::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    if (m_scene) {
        m_scene->StartDecorations();
    }
    QWidget::showEvent(event);
}

// When the page is closed, closeEvent comes before this event and has already deleted the scene,
// hence the test.
void ClassDetailsWidget::hideEvent(QHideEvent* event)
{
    if (m_scene) {
        m_scene->StopDecorations();
    }
    QWidget::hideEvent(event);
}

// Frees the scene and closes an open web page at once instead of waiting for the destructor, which
// may come much later.
void ClassDetailsWidget::closeEvent(QCloseEvent* event)
{
    ReleaseUi();
    QWidget::closeEvent(event);
}

// --- requests ---

void ClassDetailsWidget::RequestClassDetail(bool isHistory)
{
    // With a web page open only that page is reloaded: no detail is fetched, isHistory is not
    // stored and no loading state begins. Callers that want fresh detail must clear
    // m_currentWebPage first.
    if (m_currentWebPage) {
        m_currentWebPage->RefreshWebPage(false);
        return;
    }
    if (m_classInfo.isNull()) {
        return;
    }
    // Remembered so that later reloads, after a push or on return from a web page, ask for the
    // same kind of detail.
    m_isHistory = isHistory;
    BeginRequestLoading();
    auto* task = new EnterClassDetailTask(this);
    connect(task, &EnterClassDetailTask::SignalFinishedRequestClassDetail, this,
            &ClassDetailsWidget::OnFinishedRequestClassDetailSlot);
    task->StartRequestClassDetail(m_classInfo, isHistory);
}

// The flag makes OnCoursePushMessage postpone its action until EndRequestLoading. It is a plain
// bool, so setting it twice, as on the way back from a web page, still needs only one reset.
void ClassDetailsWidget::BeginRequestLoading()
{
    m_requestInFlight = true;
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
}

void ClassDetailsWidget::EndRequestLoading(int delayMs)
{
    // m_pendingPushAction is 0 for nothing, 1 for fetch again and 2 for leave. It is cleared
    // before it is acted on, so the same push is not handled twice. For 2, no member is touched
    // after the signal, since its receiver may take the page down.
    if (m_pendingPushAction == 2) {
        m_pendingPushAction = 0;
        m_requestInFlight = false;
        // Leaving: the next page shows its own loading layer, which this
        // page must not hide.
        emit SignalGoBackToLastPage();
        return;
    }
    // The reply just received is already out of date. The loading layer and m_requestInFlight stay
    // on across the second fetch, so the layer does not flicker and delayMs goes unused here.
    if (m_pendingPushAction == 1) {
        m_pendingPushAction = 0;
        RequestClassDetail(m_isHistory);
        return;
    }
    m_pendingPushAction = 0;
    MainUIStudentBridge::GetInstance()->HideLoadingStatus(delayMs);
    m_requestInFlight = false;
}

void ClassDetailsWidget::OnFinishedRequestClassDetailSlot(QSharedPointer<QZCourseDetail> sp_course_detail)
{
    // A null detail means the fetch failed. The detail from an earlier reply, if there is one,
    // stays on screen, and the layer is hidden with a delay.
    if (sp_course_detail.isNull()) {
        EndRequestLoading(kHideMs);
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#WCLASS_DETAIL_DATA_ERROR"), kToastMs);
        return;
    }
    // Must run before ApplyClassDetail, which overwrites the old m_courseDetail that the new nodes
    // are compared with.
    PlayBeanForFinishedNode(sp_course_detail);
    ApplyClassDetail(sp_course_detail);
    EndRequestLoading(0);
}

void ClassDetailsWidget::ApplyClassDetail(const QSharedPointer<QZCourseDetail>& detail)
{
    m_courseDetail = detail;
    if (!detail) {
        return;
    }
    ++m_appliedReplies;
    if (m_infoWidget) {
        m_infoWidget->SetCourseDetail(detail);
    }
    if (m_scene) {
        m_scene->SetCourseDetail(detail);
    }
    if (m_lookReportButton) {
        m_lookReportButton->setVisible(!detail->expReportUrl.isEmpty());
    }
    // If this page has played the greeting, status sounds stay off for its lifetime. Otherwise
    // every applied reply, refreshes included, may start one.
    if (!m_enterSoundPlayed) {
        PlayStatusSound(detail);
    }
}

// Finds a node that became finished (status 2) since the last reply, matching old and new by type.
// If type 3 had status 1 and awardNum 5 and now has status 2, the animation gets 5. The first
// reply has nothing to compare with and shows none, and at most one animation starts per reply
// even when several nodes finished.
void ClassDetailsWidget::PlayBeanForFinishedNode(const QSharedPointer<QZCourseDetail>& detail)
{
    if (!m_courseDetail || !detail) {
        return;
    }
    for (const auto& fresh : detail->nodeList) {
        if (fresh->status != 2) {
            continue;
        }
        for (const auto& old : m_courseDetail->nodeList) {
            if (old->type != fresh->type) {
                continue;
            }
            if (old->status != 2) {
                PlayTreasureBoxWidget::ShowBeanAnimation(old->awardNum);
                return;
            }
            // Only the first old node of a type is compared; a later one of the same type is
            // ignored.
            break;
        }
    }
}

// --- nodes ---

int ClassDetailsWidget::GetSignType(int nodeType)
{
    // Maps a node type to the type value that signAppointFlag expects, with 0 for the rest.
    // OpenQuestionNode and SlotPlayTreasureBox pass the same values as literals (3, 2 and 7), so a
    // change here has to be made there too.
    switch (nodeType) {
    case 2:
        return 6;
    case 3:
        return 3;
    case 5:
        return 2;
    case 7:
        return 7;
    default:
        return 0;
    }
}

void ClassDetailsWidget::SlotClickDetailItem(QSharedPointer<QZCourseDetailNode> node)
{
    m_tokoWidget->StopSoundImage();
    if (!node) {
        return;
    }
    // Types 2, 3, 5 and 6 open the node's address, while type 4 hands the course to
    // MainCommonBridge. Type 7 has no case because the box reports through SignalPlayTreasureBox.
    switch (node->type) {
    case 2:
        OpenCommonWebPage(AppointId(), CourseId(), GetSignType(2), node->url);
        break;
    case 3:
        OpenQuestionNode(node, true);
        break;
    case 4:
        if (m_courseDetail && m_courseDetail->course) {
            emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(m_courseDetail->course);
        }
        break;
    case 5:
        OpenQuestionNode(node, false);
        break;
    case 6:
        OpenPictureBookNode(node);
        break;
    default:
        break;
    }
}

void ClassDetailsWidget::OpenQuestionNode(const QSharedPointer<QZCourseDetailNode>& node, bool preview)
{
    if (node->url.isEmpty()) {
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#URL_IS_EMPTY"), kToastMs);
        return;
    }
    // Old nodes open outside the program, so no quit signal will come back to trigger a refresh,
    // and the flag is sent right here. An address without a scheme, such as "lesson/5", yields an
    // empty scheme and is refused below.
    if (node->isOld) {
        const QUrl url(node->url);
        const QString scheme = url.scheme().toLower();
        // A server could hand any scheme to the desktop (file:, a program's
        // handler): only web pages go to the system browser.
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            QZ_LOG_FN(QStringLiteral("ClassDetailsWidget::SlotClickDetailItem"), LogLevel::Warning,
                      QStringLiteral("[Info] node address refused, scheme [%1]").arg(scheme));
            MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#URL_IS_EMPTY"), kToastMs);
            return;
        }
        QDesktopServices::openUrl(url);
        SignAppointFlag(AppointId(), CourseId(), preview ? 3 : 2);
        return;
    }
    if (preview) {
        auto* page = new BeforeClassQuestionsWidget(node->url, this);
        ShowWebPage(page, &BeforeClassQuestionsWidget::SignalQuitBeforeClassQuestionsWidget,
                    &ClassDetailsWidget::QuitCurruntWebPage);
    } else {
        auto* page = new AfterClassQuestionsWidget(node->url, this);
        ShowWebPage(page, &AfterClassQuestionsWidget::SignalQuitAfterClassQuestionsWidget,
                    &ClassDetailsWidget::QuitCurruntWebPage);
    }
}

void ClassDetailsWidget::OpenPictureBookNode(const QSharedPointer<QZCourseDetailNode>& node)
{
    if (node->url.isEmpty()) {
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#URL_IS_EMPTY"), kToastMs);
        return;
    }
    auto* page = new PictureBookMusicWidget(node->url, this);
    ShowWebPage(page, &PictureBookMusicWidget::QuitPictureBookMusicWidget,
                &ClassDetailsWidget::QuitCurruntWebPage);
}

template <typename Page, typename Quit, typename Slot>
void ClassDetailsWidget::ShowWebPage(Page* page, Quit quit, Slot slot)
{
    // Must come before m_currentWebPage is overwritten, or the previous page could no longer be
    // closed. It also shows m_contentWidget, which is why the hide() further down has to follow
    // it.
    CloseCurrentWebPage();
    page->setGeometry(0, 0, width(), height());
    page->raise();
    connect(page, quit, this, slot);
    page->show();
    m_contentWidget->hide();
    m_tokoWidget->StopSoundImage();
    m_currentWebPage = page;
}

void ClassDetailsWidget::OpenCommonWebPage(qint64 appointId, qint64 courseId, int signType,
                                           const QString& url)
{
    if (url.isEmpty()) {
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#URL_IS_EMPTY"), kToastMs);
        return;
    }
    // The old browser is closed before the new one is built. The same call inside ShowWebPage then
    // finds no page and does nothing more than show the content.
    CloseCurrentWebPage();
    auto* page = new ClassDetailsCommonWebWidget(url, this);
    SignAppointFlag(appointId, courseId, signType);
    ShowWebPage(page, &OutClassCefBaseWidget::SignalGobackLastPage,
                &ClassDetailsWidget::OnGoBackToDetailslot);
}

void ClassDetailsWidget::CloseCurrentWebPage()
{
    if (m_currentWebPage) {
        OutClassCefBaseWidget* page = m_currentWebPage;
        // Cleared before the close calls, so if one of them leads back here the page is not closed
        // twice.
        m_currentWebPage = nullptr;
        page->CloseWebBrowser();
        page->CloseWebPage();
        // This can run inside a signal sent by the page itself, as in OnGoBackToDetailslot, so
        // deleting it directly would destroy the sender in mid-call.
        page->deleteLater();
    }
    if (m_contentWidget) {
        m_contentWidget->show();
    }
}

void ClassDetailsWidget::OnGoBackToDetailslot()
{
    // The loading layer goes up before the web page leaves and the old columns return to view.
    // Closing must then come before the request, which would otherwise just refresh the page being
    // left.
    BeginRequestLoading();
    CloseCurrentWebPage();
    RequestClassDetail(m_isHistory);
}

void ClassDetailsWidget::QuitCurruntWebPage()
{
    // Pages with their own quit signal end through ReleaseWebPage instead of the close and
    // deleteLater steps of CloseCurrentWebPage. Clearing the pointer first lets the request below
    // fetch new detail.
    if (m_currentWebPage) {
        OutClassCefBaseWidget* page = m_currentWebPage;
        m_currentWebPage = nullptr;
        page->ReleaseWebPage();
    }
    m_contentWidget->show();
    RequestClassDetail(m_isHistory);
}

void ClassDetailsWidget::SlotClickPlayback(QString qs_url)
{
    // Expiry is known only from the loaded detail; before a reply has arrived the playback opens
    // unchecked.
    if (m_courseDetail && m_courseDetail->isExpiredCoursePlayback != 0) {
        QZ_LOG_FN(QStringLiteral("ClassDetailsWidget::SlotClickPlayback"), LogLevel::Info,
                  QStringLiteral("the course playback has exceeded the deadline, isExpiredCoursePlayback=%1")
                      .arg(m_courseDetail->isExpiredCoursePlayback));
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#CLASS_PLAY_BACK_TIMEOUT"), kToastMs);
        return;
    }
    CloseCurrentWebPage();
    ShowWebPage(new ClassDetailsCommonWebWidget(qs_url, this), &OutClassCefBaseWidget::SignalGobackLastPage,
                &ClassDetailsWidget::OnGoBackToDetailslot);
}

void ClassDetailsWidget::OnLookExpReport()
{
    CloseCurrentWebPage();
    ShowWebPage(
        new ClassDetailsCommonWebWidget(m_courseDetail ? m_courseDetail->expReportUrl : QString(), this),
        &OutClassCefBaseWidget::SignalGobackLastPage, &ClassDetailsWidget::OnGoBackToDetailslot);
    // Stored per appointment, so the notice stays off when the page is built again; the call below
    // removes it from the present button.
    IniManager::SetSubConfigIniValue(LookExpReportKey(AppointId()), QStringLiteral("1"));
    if (m_lookReportButton) {
        m_lookReportButton->SetShowNotice(false);
    }
}

void ClassDetailsWidget::SlotLookBookCourse(QString qs_url)
{
    OpenCommonWebPage(AppointId(), CourseId(), 4, qs_url);
}

void ClassDetailsWidget::SlotPlayTreasureBox(int award_num)
{
    PlayTreasureBoxWidget::ShowBoxAnimation(award_num);
    SignAppointFlag(AppointId(), CourseId(), 7);
}

// The three values travel in the signed address, which MakeSignUrl writes to its last argument,
// and the body stays empty. Nothing on the page changes here: a new node status shows only after
// the next detail reply.
void ClassDetailsWidget::SignAppointFlag(qint64 appointId, qint64 courseId, int type)
{
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/Lesson/signAppointFlag"),
                      {{QStringLiteral("appointId"), QString::number(appointId)},
                       {QStringLiteral("courseId"), QString::number(courseId)},
                       {QStringLiteral("type"), QString::number(type)}},
                      url);
    NetworkManager::GetInstance()->Post(url, QByteArray(), kSignAppointFlagTask, nullptr, nullptr, 10000,
                                        QVariant());
}

// --- pushes ---

void ClassDetailsWidget::ConnectCoursePush(bool connectIt)
{
    // Signal and slot are passed as names taken from the bus, so the compiler cannot check that
    // OnCoursePushMessage still matches them. Both branches must use the same pair, or the
    // disconnect would miss the connection.
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    if (connectIt) {
        bus->ConnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                               bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
    } else {
        bus->DisconnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                                  bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
    }
}

void ClassDetailsWidget::OnCoursePushMessage(unsigned long type, QString json,
                                             QSharedPointer<PushNotifyInfo> data)
{
    if (data.isNull() || m_classInfo.isNull()) {
        return;
    }
    // The bus delivers pushes for other classes too, so those with a different id are dropped.
    if ((static_cast<quint64>(data->cid) & kCidMask) != static_cast<quint64>(m_classInfo->appointId)) {
        return;
    }
    const QString where = QStringLiteral("ClassDetailsWidget::OnCoursePushMessage");
    QZ_LOG_FN(where, LogLevel::Info,
              QStringLiteral("type=%1,json=%2,cid=%3,uid=%4,tid=%5")
                  .arg(type)
                  .arg(json)
                  .arg(static_cast<quint64>(data->cid))
                  .arg(static_cast<quint64>(data->uid))
                  .arg(static_cast<quint64>(data->tid)));
    // Type 0 leaves the page; 3, 8, 13 and 14 reload it; the others are only logged. While a
    // request is running the action is just noted, and EndRequestLoading carries it out. A push of
    // type 3 during a fetch thus causes a second fetch after the first reply, not two at once.
    if (type == 0) {
        QZ_LOG_FN(where, LogLevel::Info,
                  QStringLiteral("[Info] %1")
                      .arg(QStringLiteral("StudyCenter have cancel subscribe course notice")));
        if (m_requestInFlight) {
            m_pendingPushAction = 2;
        } else {
            m_pendingPushAction = 0;
            OnGoBack();
        }
    } else if (type == 3 || type == 8 || type == 13 || type == 14) {
        if (m_requestInFlight) {
            m_pendingPushAction = 1;
        } else {
            m_pendingPushAction = 0;
            RequestClassDetail(m_isHistory);
        }
    }
}

// --- Toko ---

void ClassDetailsWidget::PlayTokoSound(const QString& soundPath, int delayMs)
{
    // Stopping first ends a sound still playing or waiting, so two calls in a row leave only the
    // later one.
    m_lastTokoSound = soundPath;
    m_tokoWidget->StopSoundImage();
    m_tokoWidget->SetSoundImage(classdetails::ImagePath(QStringLiteral("/toko/hi_stand_speck")), soundPath);
    m_tokoWidget->show();
    m_tokoWidget->PlaySoundImage(100, delayMs);
}

void ClassDetailsWidget::SlotPlayTokoAnimation(QString qs_sound_path)
{
    PlayTokoSound(qs_sound_path, 0);
}

// Plays once per appointment and picks the sound by course type: 12.wav for 0, which also stands
// for missing class info, and 11.wav for the rest. The ini mark is written when playback is
// requested, not when it ends.
void ClassDetailsWidget::PlayEnterSound()
{
    const QString key = EnterDetailsKey(AppointId());
    if (IniManager::GetSubConfigIniIntValue(key, 0) != 0) {
        return;
    }
    const int courseType = m_classInfo ? m_classInfo->qzCourseType : 0;
    PlayTokoSound(classdetails::SoundPath(courseType != 0 ? QStringLiteral("/sound/toko/11.wav")
                                                          : QStringLiteral("/sound/toko/12.wav")),
                  1500);
    IniManager::SetSubConfigIniValue(key, QStringLiteral("1"));
    m_enterSoundPlayed = true;
}

void ClassDetailsWidget::PlayStatusSound(const QSharedPointer<QZCourseDetail>& detail)
{
    bool allDone = true;
    bool tasksDone = true;
    bool current = false;
    for (const auto& node : detail->nodeList) {
        // Type 7 counts towards allDone but not tasksDone. With every other node at 2 and this one
        // at 1, course type 0 gets 14.wav and other course types stay silent.
        if (node->type == 7) {
            if (node->status != 2) {
                allDone = false;
            }
            continue;
        }
        // Tested before the break below, so it reflects the first unfinished task. Statuses 2, 1,
        // 0 set current; 2, 0, 1 stop at the 0 and leave it false, so no sound plays. An empty
        // list never enters the loop and counts as all done.
        if (node->status == 1) {
            current = true;
        }
        if (node->status != 2) {
            tasksDone = false;
            allDone = false;
            break;
        }
    }
    const int courseType = m_classInfo ? m_classInfo->qzCourseType : 0;
    QString sound;
    if (allDone) {
        sound = QStringLiteral("/sound/toko/15.wav");
    } else if (tasksDone) {
        if (courseType == 0) {
            sound = QStringLiteral("/sound/toko/14.wav");
        }
    } else if (current) {
        sound = courseType != 0 ? QStringLiteral("/sound/toko/10.wav") : QStringLiteral("/sound/toko/9.wav");
    }
    if (!sound.isEmpty()) {
        PlayTokoSound(classdetails::SoundPath(sound), 1500);
    }
}

// --- scrolling and leaving ---

void ClassDetailsWidget::OnMoveLeft()
{
    if (!m_view || !m_scrollAnimation) {
        return;
    }
    QScrollBar* bar = m_view->horizontalScrollBar();
    // Moves a quarter of the scroll range per click and stops at the end. With a range of 0 to
    // 1000 the step is 250, so 900 goes to 1000. At the maximum the target equals the value and no
    // animation starts.
    const int step = (bar->maximum() - bar->minimum()) / 4;
    const int value = bar->value();
    const int target = qMin(value + step, bar->maximum());
    if (target > value) {
        m_scrollAnimation->setStartValue(value);
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->setDuration(300);
        m_scrollAnimation->setLoopCount(1);
        m_scrollAnimation->start();
    }
}

void ClassDetailsWidget::OnMoveRight()
{
    if (!m_view || !m_scrollAnimation) {
        return;
    }
    QScrollBar* bar = m_view->horizontalScrollBar();
    const int step = (bar->maximum() - bar->minimum()) / 4;
    const int value = bar->value();
    // Mirror of OnMoveLeft, held at the minimum: with a step of 250, a value of 100 goes to 0.
    const int target = qMax(value - step, bar->minimum());
    if (target < value) {
        m_scrollAnimation->setStartValue(value);
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->setDuration(300);
        m_scrollAnimation->setLoopCount(1);
        m_scrollAnimation->start();
    }
}

void ClassDetailsWidget::SlotHorizontalScrollChangeValue(int maxvalue, int value)
{
    if (!m_moveLeftButton || !m_moveRightButton) {
        return;
    }
    // Each arrow shows only while there is something to scroll to on its side. If the whole scene
    // fits, value and maxvalue are both 0 and both arrows are hidden.
    m_moveLeftButton->setVisible(value > 0);
    m_moveRightButton->setVisible(value != maxvalue);
}

// Only announces the wish to leave, for the back button and for a push of type 0; closing or
// replacing the page is up to the receiver.
void ClassDetailsWidget::OnGoBack()
{
    emit SignalGoBackToLastPage();
}
