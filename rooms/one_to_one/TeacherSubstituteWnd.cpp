/*
 * Shows the course of a substitution as a set of stacked pages over a dimmed room: result,
 * failure, choice, agreed, refund, loading and error. The owner first hands in type, teachers and
 * cost through the setters, then calls ShowSubstitute, which picks a page from them and from the
 * student's last choice. A choice is reported to the server and opens the loading page, which
 * stays until the owner calls ShowSubstitute again or the wait timer brings up the error page.
 * Countdown timers end by closing the window, and in the restart case also by emitting
 * signalTeaSubstituteRestart.
 */
#include "TeacherSubstituteWnd.h"

#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/RoomContext.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

#include "json/JsonHelper.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPictures = QStringLiteral(":/substitute/resources/substitute/");
constexpr int kChoiceEvent = 37;
constexpr int kLogModuleClass = 1;
constexpr int kSuccessCode = 10000;
const QString kLabelStyle = QStringLiteral("font-family: \"微软雅黑\"; font-size: %1px; color: %2;");

QString HeadFolder()
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    return folder + QStringLiteral("/acc/image");
}

// QUrl lowers the case of the scheme, so "HTTPS" passes too. An address without a scheme does not.
bool IsHttps(const QString& url)
{
    return QUrl(url).scheme() == QLatin1String("https");
}

} // namespace

QString TeacherSubstituteWnd::Tr(const char* key)
{
    return QCoreApplication::translate("TeacherSubstituteWnd", key);
}

TeacherSubstituteWnd::TeacherSubstituteWnd(const RoomContext* context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TeacherSubstituteWnd"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(1200, 700);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* mask = new QWidget(this);
    mask->setObjectName(QStringLiteral("widget_mask_"));
    // An alpha of 102 out of 255 is 40 percent black. The room stays visible below because the
    // window itself is translucent.
    mask->setStyleSheet(QStringLiteral("#widget_mask_{ background: rgba(0, 0, 0, 102); }"));
    outer->addWidget(mask);
    auto* middle = new QVBoxLayout(mask);
    m_content = new QFrame(mask);
    m_content->setObjectName(QStringLiteral("frame_content_"));
    m_content->setStyleSheet(QStringLiteral("#frame_content_{ background: white; border-radius: 10px; }"));
    // ShowPage changes this height for each page. The pages are placed by fixed coordinates inside
    // the frame, and the layout only keeps the frame centred.
    m_content->setFixedSize(400, 280);
    middle->addWidget(m_content, 0, Qt::AlignCenter);

    QFrame* result = MakePage(PageResult, 0);
    // MakePage returns the frame only, so the strip it put inside is looked up here and kept for
    // ApplyHeads.
    m_resultStrip = result->findChild<TeacherSubstituteStateWidget*>();
    m_resultClose = CloseButton(result);
    m_resultOrigin = Line(result, QRect(0, 190, 400, 20));
    m_resultNow = Line(result, QRect(0, 210, 400, 20));
    m_resultCountdown = Line(result, QRect(0, 252, 400, 15), 12, QStringLiteral("rgb(255, 172, 0)"));

    QFrame* failure = MakePage(PageFailure, 1);
    CloseButton(failure);
    m_failureFirst = Line(failure, QRect(0, 190, 400, 20));
    m_failureCost = Line(failure, QRect(0, 210, 400, 20));

    QFrame* choice = MakePage(PageChoice, 2);
    m_choiceOrigin = Line(choice, QRect(0, 170, 400, 20));
    Line(choice, QRect(0, 200, 400, 20))->setText(Tr("#CHOOSE_TIP"));
    auto* disagree = new QPushButton(Tr("#DISAGREE"), choice);
    disagree->setObjectName(QStringLiteral("btnSubstituteDisagree"));
    disagree->setGeometry(75, 249, 110, 34);
    disagree->setStyleSheet(
        QStringLiteral("QPushButton{ border-image: url(%1disagree.svg); font-family: \"Microsoft "
                       "Yahei\"; font-size: 14px; color: rgb(255, 172, 0); }")
            .arg(kPictures));
    connect(disagree, &QPushButton::clicked, this, &TeacherSubstituteWnd::slotChooseDisagree);
    auto* agree = new QPushButton(Tr("#AGREE"), choice);
    agree->setObjectName(QStringLiteral("btnSubstituteAgree"));
    agree->setGeometry(215, 249, 110, 34);
    agree->setStyleSheet(
        QStringLiteral("QPushButton{ border-image: url(%1agree.svg); font-family: \"Microsoft "
                       "Yahei\"; font-size: 14px; color: white; }")
            .arg(kPictures));
    connect(agree, &QPushButton::clicked, this, &TeacherSubstituteWnd::slotChooseAgree);
    m_choiceAuto = new QCheckBox(Tr("#CHECKBOX_TEXT"), choice);
    m_choiceAuto->setObjectName(QStringLiteral("checkSubstituteAuto"));
    m_choiceAuto->setGeometry(35, 290, 360, 18);
    m_choiceAuto->setStyleSheet(QStringLiteral("QCheckBox{ font-size: 12px; spacing: 13px; }"));
    // Hidden until ShowSubstitute finds the automatic switch on.
    m_choiceAuto->hide();
    m_choiceReturn = Line(choice, QRect(0, 312, 400, 15), 12, QStringLiteral("rgb(153, 153, 153)"));

    QFrame* agreed = MakePage(PageAgreed, 3);
    m_agreedStrip = agreed->findChild<TeacherSubstituteStateWidget*>();
    m_agreedNow = Line(agreed, QRect(0, 190, 400, 20));
    m_agreedCountdown = Line(agreed, QRect(0, 252, 400, 15), 12, QStringLiteral("rgb(255, 172, 0)"));

    QFrame* refund = MakePage(PageRefund, 6);
    CloseButton(refund);
    m_refundCost = Line(refund, QRect(0, 190, 400, 20));

    // A strip kind of -1 makes a page without a picture strip.
    QFrame* loading = MakePage(PageLoading, -1);
    auto* spinner = new QLabel(loading);
    spinner->setGeometry(175, 88, 50, 50);
    spinner->setStyleSheet(QStringLiteral("border-image: url(%1loading.svg);").arg(kPictures));
    m_loadingLine = Line(loading, QRect(0, 189, 400, 40));
    m_loadingLine->setText(Tr("#LOADING_TIP"));

    QFrame* error = MakePage(PageError, -1);
    CloseButton(error);
    Line(error, QRect(0, 130, 400, 20))->setText(Tr("#ERROR_TIP"));

    // The configured wait is read only if the node exists; the range check below applies either
    // way.
    QJsonValue node;
    if (STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("TEASUBSTITUTECONFIG"), node)) {
        m_waitSeconds = STRUNAManager::GetInstance()->GetSTRUNANodeValue(
            QStringLiteral("TEASUBSTITUTECONFIG"), QStringLiteral("timeoutsecond"), kDefaultWaitSeconds);
    }
    // Zero or less would make the wait run out at once or be no valid interval. The upper bound
    // also keeps the product in StartWaiting within an int: 3600 s become 3,600,000 ms.
    if (m_waitSeconds < 1 || m_waitSeconds > 3600) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("substitution wait %1 s refused: %2 s")
                                      .arg(m_waitSeconds)
                                      .arg(kDefaultWaitSeconds));
        m_waitSeconds = kDefaultWaitSeconds;
    }
}

TeacherSubstituteWnd::~TeacherSubstituteWnd() = default;

// Creates a hidden page and files it in m_pages under its index. HideAllPages and CurrentPage use
// the entries without a null check, so a new page index needs its own MakePage call in the
// constructor.
QFrame* TeacherSubstituteWnd::MakePage(int page, int stripKind)
{
    auto* frame = new QFrame(m_content);
    frame->setObjectName(QStringLiteral("substitutePage%1").arg(page));
    // All pages share this place in m_content, one on top of another. 340 is the height of the
    // choice page; on shorter pages m_content cuts off the rest.
    frame->setGeometry(0, 0, 400, 340);
    if (stripKind >= 0) {
        auto* strip = new TeacherSubstituteStateWidget(stripKind, frame);
        strip->move(0, 0);
    }
    frame->hide();
    m_pages[page] = frame;
    return frame;
}

QLabel* TeacherSubstituteWnd::Line(QFrame* page, const QRect& at, int px, const QString& colour)
{
    auto* label = new QLabel(page);
    label->setGeometry(at);
    label->setAlignment(Qt::AlignCenter);
    // Teacher names come from the server. As plain text they are shown literally, where the
    // default format could take a name with tags for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(kLabelStyle.arg(px).arg(colour));
    return label;
}

QPushButton* TeacherSubstituteWnd::CloseButton(QFrame* page)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QStringLiteral("btnSubstituteClose"));
    button->setGeometry(370, 10, 20, 20);
    button->setStyleSheet(QStringLiteral("QPushButton{ border-image: url(%1closebtn.svg); }").arg(kPictures));
    // close() only hides the window, as it is not set to delete itself on close; the owner can
    // show it again.
    connect(button, &QPushButton::clicked, this, &QWidget::close);
    return button;
}

// Stores how the next ShowSubstitute is to choose its page and changes nothing on screen.
void TeacherSubstituteWnd::SetSubstituteType(int type, bool firstCheck, bool newTeacherInPlace)
{
    m_type = type;
    m_firstCheck = firstCheck;
    m_newInPlace = newTeacherInPlace;
}

// Builds the local file name of a head picture. Only the path part of the URL counts, so a query
// does not end up in the suffix: id 42 with the path "/a/b.png" gives "42_.png" in the folder. A
// suffix that is missing, longer than five characters or not purely letters and digits becomes
// "jpg", which keeps odd characters from the URL out of the file name.
QString TeacherSubstituteWnd::HeadPath(const QString& folder, qint64 id, const QString& url)
{
    static const QRegularExpression kSuffix(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    QString suffix = QFileInfo(QUrl(url).path()).suffix();
    if (!kSuffix.match(suffix).hasMatch()) {
        suffix = QStringLiteral("jpg");
    }
    return QStringLiteral("%1/%2_.%3").arg(folder).arg(id).arg(suffix);
}

// Takes over names and ids and sees to the head pictures. The texts do not change until
// ShowSubstitute runs.
void TeacherSubstituteWnd::SetTeaInfo(const TeaInfo& info)
{
    m_originName = info.originName.size() > 20 ? info.originName.left(20) : info.originName;
    m_nowName = info.nowName.size() > 22 ? info.nowName.left(20) : info.nowName;
    m_originId = info.originId;
    m_nowId = info.nowId;
    const QString folder = HeadFolder();
    // Creates missing parent folders as well, so the downloads have a place to write to; an
    // existing folder is no error.
    QDir().mkpath(folder);
    const auto fetch = [&](const QString& url, qint64 id, QString& path, unsigned long task,
                           const char* who) {
        if (url.isEmpty()) {
            return;
        }
        // The path is set before the checks below, so ApplyHeads can use the file whether it is
        // there already or arrives later.
        path = HeadPath(folder, id, url);
        // A file from an earlier run serves as the cache and is not fetched again. As the name is
        // made of id and suffix, a new picture address with the same suffix still finds the old
        // file.
        if (QFile::exists(path)) {
            return;
        }
        // Checked after the cache, so a picture already on disk is used even if its address is not
        // https.
        if (!IsHttps(url)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("head picture of %1 is not https, not fetched").arg(id));
            return;
        }
        QZ_LOG(LogLevel::Info,
               QStringLiteral("Download head picture %1 url=%2").arg(QLatin1String(who), url));
        DownloadManager::GetInstance()->DownloadToFile(url, path, 30000, task, this, QVariant(), false);
    };
    fetch(info.originUrl, info.originId, m_originPath, kOriginHeadTask, "Ori");
    fetch(info.nowUrl, info.nowId, m_nowPath, kNowHeadTask, "Now");
    // Shows the cached pictures at once; those still loading follow through OnDownloadResponse.
    ApplyHeads();
}

// Goes by what is on disk and can be called any number of times. A head whose file is not there
// keeps its present picture.
void TeacherSubstituteWnd::ApplyHeads()
{
    if (!m_originPath.isEmpty() && QFile::exists(m_originPath)) {
        m_resultStrip->SetOriginImage(m_originPath);
    }
    if (!m_nowPath.isEmpty() && QFile::exists(m_nowPath)) {
        m_resultStrip->SetNowImage(m_nowPath);
        m_agreedStrip->SetNowAgreeImage(m_nowPath);
    }
}

// Neither the task id nor the success flag is used: ApplyHeads looks at both files itself, so one
// handler serves both downloads.
void TeacherSubstituteWnd::OnDownloadResponse(unsigned long, bool, QString, QVariant)
{
    ApplyHeads();
}

void TeacherSubstituteWnd::SetCostInfo(QString costType, int costNum)
{
    m_costType = std::move(costType);
    m_costNum = costNum;
}

void TeacherSubstituteWnd::SetAutoSwitch(bool on)
{
    m_autoSwitch = on;
}

// Text about the cost for the failure and refund pages. Case does not matter, and an empty or
// unknown type gets the default text.
QString TeacherSubstituteWnd::CostText(const QString& costType)
{
    const auto is = [&](const char* type) {
        return costType.compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
    };
    if (is("point")) {
        return Tr("#POINT_COST_TIP");
    }
    if (is("na_pri")) {
        return Tr("#PRI_COST_TIP");
    }
    if (is("month")) {
        return Tr("#MONTH_COST_TIP");
    }
    if (is("point1v2")) {
        return Tr("#1V2_COST_TIP");
    }
    return Tr("#DEFAULT_COST_TIP");
}

// Counterpart of CostText for the foot of the choice page, shown before the student decides. An
// unknown type gets the default text here too.
QString TeacherSubstituteWnd::ReturnText(const QString& costType)
{
    const auto is = [&](const char* type) {
        return costType.compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
    };
    if (is("point")) {
        return Tr("#POINT_RETURN_TIP");
    }
    if (is("na_pri")) {
        return Tr("#PRI_RETURN_TIP");
    }
    if (is("month")) {
        return Tr("#MONTH_RETURN_TIP");
    }
    if (costType == QLatin1String("point1v2")) {
        return Tr("#1V2_RETURN_TIP");
    }
    return Tr("#DEFAULT_RETURN_TIP");
}

void TeacherSubstituteWnd::HideAllPages()
{
    for (QFrame* page : m_pages) {
        page->hide();
    }
}

// Shows a page without hiding the others, so callers run HideAllPages first. Otherwise two pages
// would lie on top of each other.
void TeacherSubstituteWnd::ShowPage(int page, int height)
{
    m_content->setFixedSize(400, height);
    m_pages[page]->show();
}

int TeacherSubstituteWnd::CurrentPage() const
{
    for (int i = 0; i < PageCount; ++i) {
        // isHidden() looks at the page's own flag, whereas isVisible() would be false for each
        // page while the window itself is closed. The result is -1 if no page has been chosen.
        if (!m_pages[i]->isHidden()) {
            return i;
        }
    }
    return -1;
}

// Resets the id through the reference. 0 stands for "not running", which makes a second stop
// harmless and is what timerEvent relies on.
void TeacherSubstituteWnd::StopTimer(int& id)
{
    if (id != 0) {
        killTimer(id);
        id = 0;
    }
}

// Type 1 is a found teacher, 2 the choice, 3 a failure. Within a type the page depends on
// m_agreed, which keeps the student's answer from an earlier showing, and on the flags from
// SetSubstituteType.
void TeacherSubstituteWnd::ShowSubstitute()
{
    show();
    HideAllPages();
    if (m_type == 1) {
        // Closing and restarting share this counter. With one tick a second it reads 3, 2, 1 and
        // acts on reaching 0, after about three seconds.
        m_countdown = 3;
        // The student already is with the new teacher, so the page just closes itself and no
        // restart is needed.
        if (m_newInPlace) {
            ShowPage(PageResult);
            m_resultOrigin->setText(Tr("#ORI_NAME_TIP").arg(m_originName));
            m_resultNow->setText(Tr("#NOW_NAME_TIP").arg(m_nowName));
            m_resultClose->show();
            m_resultCountdown->setText(Tr("#CLOSE_TIP").arg(m_countdown));
            StopTimer(m_closeTimer);
            m_closeTimer = startTimer(1000);
            StopTimer(m_waitTimer);
        } else if (m_agreed) {
            ShowPage(PageAgreed);
            m_agreedNow->setText(Tr("#NOW_NAME_TIP").arg(m_nowName));
            m_agreedCountdown->setText(Tr("#RESTART_TIP").arg(m_countdown));
            // The restart countdown can run on the agreed or on the result page; this tells
            // timerEvent which label to update.
            m_countdownLine = m_agreedCountdown;
            StopTimer(m_restartTimer);
            m_restartTimer = startTimer(1000);
        } else {
            ShowPage(PageResult);
            m_resultOrigin->setText(Tr("#ORI_NAME_TIP").arg(m_originName));
            m_resultNow->setText(Tr("#NOW_NAME_TIP").arg(m_nowName));
            // No close button while a restart is pending. The other branch shows it again, because
            // both use the same page.
            m_resultClose->hide();
            m_resultCountdown->setText(Tr("#RESTART_TIP").arg(m_countdown));
            m_countdownLine = m_resultCountdown;
            StopTimer(m_restartTimer);
            m_restartTimer = startTimer(1000);
        }
    } else if (m_type == 3) {
        // Without this, a wait begun by the student's choice could still run out and replace this
        // page with the error page.
        StopTimer(m_waitTimer);
        const QString cost = CostText(m_costType);
        // The failure page is for the entry check and for a student who agreed but got no teacher;
        // the first case names the original teacher, the second says none was found. A student who
        // declined gets the refund page.
        if (m_firstCheck || m_agreed) {
            ShowPage(PageFailure);
            m_failureFirst->setText(m_firstCheck ? Tr("#ORI_NAME_TIP").arg(m_originName)
                                                 : Tr("#CANNOT_FIND_TIP"));
            m_failureCost->setText(cost);
            // The monthly text may take two lines: its label grows from 20 to 40 pixels and wraps,
            // and both labels move up by 10. Position and wrapping are set in either case, since
            // the labels still hold the values of the last showing.
            const bool month = m_costType.compare(QLatin1String("month"), Qt::CaseInsensitive) == 0;
            m_failureFirst->setGeometry(month ? QRect(0, 180, 400, 20) : QRect(0, 190, 400, 20));
            m_failureCost->setGeometry(month ? QRect(0, 200, 400, 40) : QRect(0, 210, 400, 20));
            m_failureCost->setWordWrap(month);
        } else {
            ShowPage(PageRefund);
            m_refundCost->setText(cost);
        }
    } else if (m_type == 2) {
        ShowPage(PageChoice, 340);
        m_choiceOrigin->setText(Tr("#ORI_NAME_TIP").arg(m_originName));
        m_choiceReturn->setText(ReturnText(m_costType));
        if (m_autoSwitch) {
            // Read again at each showing, so a tick left from an earlier choice does not carry
            // over.
            m_choiceAuto->setChecked(STRUNAManager::GetInstance()->GetSTRUNANodeEnable(
                QStringLiteral("ALLOW_OTHER_TEACHER"), true));
            m_choiceAuto->show();
        } else {
            m_choiceAuto->hide();
        }
    }
}

// Starts the wait from the beginning, also when one is running. When it ends, timerEvent shows the
// error page.
void TeacherSubstituteWnd::StartWaiting()
{
    StopTimer(m_waitTimer);
    m_waitTimer = startTimer(m_waitSeconds * 1000);
}

// Records the choice with the same codes as the report: 0 declined, 1 agreed without the checkbox
// on offer, 2 agreed with it ticked, 3 agreed with it clear. Without a room context the ids are
// logged as 0.
void TeacherSubstituteWnd::LogChoice(int action)
{
    const quint64 uid = m_context != nullptr ? m_context->GetCurrentUserUID() : 0;
    const quint64 courseId = m_context != nullptr ? m_context->GetCourseID() : 0;
    const int style = m_context != nullptr ? static_cast<int>(m_context->GetCourseStyle()) : 0;
    SVCManager::GetInstance()->InsertLog(kChoiceEvent, action, uid, 0, courseId, style, kLogModuleClass, 0,
                                         QString());
}

// Reports the agreement and waits for the outcome. The two reporting branches exclude each other
// through m_autoSwitch, so one click sends at most one report.
void TeacherSubstituteWnd::slotChooseAgree()
{
    if (!m_autoSwitch) {
        ReportTeaSubstitute(1);
        LogChoice(1);
    }
    HideAllPages();
    // Remembered for the outcome: ShowSubstitute then takes the agreed page on success and the
    // failure page otherwise.
    m_agreed = true;
    ShowPage(PageLoading);
    StartWaiting();
    if (m_autoSwitch && m_context != nullptr && m_context->GetUser() != nullptr) {
        const bool automatic = m_choiceAuto->isChecked();
        ReportTeaSubstitute(automatic ? 2 : 3);
        LogChoice(automatic ? 2 : 3);
        // Ticking the box also asks the server to make automatic substitution the standing choice,
        // in a request separate from the report.
        if (automatic) {
            QString url;
            QZUrlManager::GetInstance()->Get1V1SubstituteSetAutoUrl(m_context->GetUser(), course, 1, url);
            if (!url.isEmpty()) {
                NetworkManager::GetInstance()->Get(url, kAutoTask, this, nullptr, 30000, QVariant());
            }
        }
    }
}

void TeacherSubstituteWnd::slotChooseDisagree()
{
    ReportTeaSubstitute(0);
    LogChoice(0);
    HideAllPages();
    // Sends a later type 3 to the refund page, unless it answers the entry query.
    m_agreed = false;
    ShowPage(PageLoading);
    m_loadingLine->setText(Tr("#LOADING_DISAGREE_TIP"));
    StartWaiting();
}

// Sends the choice, coded 0 to 3 as in LogChoice. Without context, user or URL nothing goes out,
// yet the callers show the loading page all the same.
void TeacherSubstituteWnd::ReportTeaSubstitute(int isNeedSubstitute)
{
    if (m_context == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Error]room context is null"));
        return;
    }
    if (m_context->GetUser() == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Error]user is null"));
        return;
    }
    QString url;
    // The course set by the owner comes first; the room's own course stands in when there is none.
    const IQZCourse* target = course != nullptr ? course : m_context->GetCourse();
    QZUrlManager::GetInstance()->Get1V1ReportSubStituteUrl(m_context->GetUser(), target, isNeedSubstitute,
                                                           url);
    if (!url.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("substitute choice %1: %2").arg(isNeedSubstitute).arg(url));
        NetworkManager::GetInstance()->Get(url, kReportTask, this, nullptr, 30000, QVariant());
    }
}

void TeacherSubstituteWnd::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant)
{
    // The reply to the report is only logged and moves no page. The page changes when the owner
    // calls ShowSubstitute again or the wait runs out.
    if (ul_task_id == kReportTask) {
        if (res_code != 0) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Error]Report substitute fail"));
        }
        if (!data.isEmpty()) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("Report Substitute return (%1)").arg(QString::fromUtf8(data)));
        }
    } else if (ul_task_id == kAutoTask) {
        if (res_code != 0) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Error]set substitute auto fail"));
        } else if (!data.isEmpty()) {
            OnReponseSetAutoSubstitute(QString::fromUtf8(data));
        }
    }
}

// Only logs a refusal; the checkbox and the page stay as they are. A missing code reads as -1 and
// so counts as failed, but a line is written only if the reply has a message text.
void TeacherSubstituteWnd::OnReponseSetAutoSubstitute(QString reply)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OnSetTeaSubstituteSwitchComplete=[%1]").arg(reply));
    QJsonObject object;
    if (!JsonHelper::ParseJson(reply.toUtf8(), object)) {
        return;
    }
    const int code = object.value("code").toInt(-1);
    if (code != kSuccessCode && object.value("message").isString()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("OnSetTeaSubstituteSwitchComplete Failed code=[%1] message=[%2]")
                   .arg(code)
                   .arg(object.value("message").toString()));
    }
}

// Serves three timers, told apart by their ids. A stopped timer has 0 in its field, so the tests
// for 0 keep such a field from matching.
void TeacherSubstituteWnd::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_restartTimer && id != 0) {
        --m_countdown;
        if (m_countdownLine != nullptr) {
            m_countdownLine->setText(Tr("#RESTART_TIP").arg(m_countdown));
        }
        if (m_countdown <= 0) {
            // Stopped before the signal goes out, so one countdown asks for one restart, whatever
            // the receiver does meanwhile.
            StopTimer(m_restartTimer);
            emit signalTeaSubstituteRestart();
            close();
        }
    } else if (id == m_closeTimer && id != 0) {
        --m_countdown;
        m_resultCountdown->setText(Tr("#CLOSE_TIP").arg(m_countdown));
        if (m_countdown <= 0) {
            StopTimer(m_closeTimer);
            close();
        }
    } else if (id == m_waitTimer && id != 0) {
        // startTimer repeats until killed, but the wait is to end only once. The window stays open
        // on the error page, which has its own close button.
        StopTimer(m_waitTimer);
        HideAllPages();
        ShowPage(PageError);
    } else {
        QWidget::timerEvent(event);
    }
}
