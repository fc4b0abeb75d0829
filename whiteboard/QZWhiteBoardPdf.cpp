/*
 * Shows a PDF course book in a web page and keeps that page in step with the class. Calls from the
 * page arrive at slotJSCallCPlus, which passes drawings, pointer moves and page turns to the class
 * through m_sync; class messages arrive at the sink methods, are tested for the sender's right and
 * go to the page. m_sync also holds the class's page and drawings, from which SendStartup sets the
 * page up after a load. The book file comes from m_bookDownload, and a page that loaded before its
 * book is set up when the download ends.
 */
#include "QZWhiteBoardPdf.h"

#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBBookDownload.h"
#include "WBBookFiles.h"
#include "WBHelpers.h"
#include "WBPdfClassSync.h"
#include "WBPdfViewerPass.h"
#include "WBRoles.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassStorageRecords.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "svc/SVCManager.h"
#include "utils/BaseUtils.h"
#include "utils/FileDigest.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QUrl>
#include <utility>

using wbhelpers::ClassMgr;
using wbhelpers::CrashText;
using wbhelpers::Indented;
using wbhelpers::NoLineBreaks;

namespace {
// Strokes, pointer and page turns come from other members' boards; each is
// drawn only from a writer its row names.
const classrules::SinkHandler kBoardDrawing(classrules::ClassData::Message, classrules::kBoardDrawingMessage);
const classrules::SinkHandler kBoardPointer(classrules::ClassData::Message, classrules::kBoardPointerMessage);
const classrules::SinkHandler kBoardPageTurn(classrules::ClassData::Message,
                                             classrules::kBoardPageTurnMessage);
} // namespace

namespace {

constexpr int kPdfEvent = 58;

// The md5 the course data gave for the book: its file key unless that key is
// only the one made from the address.
QString CourseMd5(IQZBookPDF* book)
{
    if (book == nullptr) {
        return QString();
    }
    const QString key = book->GetFileKey();
    const QString url = book->GetBookUrl();
    const int slash = url.lastIndexOf('/');
    // The last part of the address is hashed only when it is longer than four characters: an
    // address ending in "/book.pdf" gives the MD5 of "book.pdf", while one ending in "/a.md" or in
    // a slash gives the MD5 of the whole address.
    const QString derived = slash > 0 && url.size() - slash - 1 > 4
                                ? Tools::GetStringMd5Value(url.mid(slash + 1))
                                : Tools::GetStringMd5Value(url);
    // A key made from the whole address (a controller's book names no
    // content MD5) is no content MD5 either.
    if (!WBBookFiles::IsMd5Name(key) || key.compare(derived, Qt::CaseInsensitive) == 0 ||
        key.compare(Tools::GetStringMd5Value(url), Qt::CaseInsensitive) == 0) {
        // A hash of an address says nothing about the file's bytes, so it must not be handed on as
        // the MD5 expected of the download.
        return QString();
    }
    return key.toLower();
}

// A number of a page call; 0 when the call leaves it out.
qint32 IntOf(const QJsonObject& object, const char* key)
{
    qint32 value = 0;
    JsonHelper::GetValue(object, QLatin1String(key), value);
    return value;
}

} // namespace

QZWhiteBoardPdf::QZWhiteBoardPdf(QWidget* parent) : QZWhiteBoardBase(parent)
{
    if (IClassMgr* mgr = ClassMgr()) {
        // The destructor takes the board out again; a board must not stay registered after its
        // end, as class messages would then go to a destroyed object.
        mgr->AddSink(this);
    }
    RegisterBoardBroadcastSignal(this, true);
    // Made in the constructor because InitWBInfo, IsDownloading, HostCount and the retry methods
    // use both download pointers without a null test.
    MakeDownloads();
    connect(&m_viewer, &WBPdfViewerPass::failed, this, &QZWhiteBoardPdf::ReportViewerFailure);
    // Queued: the page loads again after the viewer's signal is done with.
    connect(&m_viewer, &WBPdfViewerPass::succeeded, this, &QZWhiteBoardPdf::slotCompressFinish,
            Qt::QueuedConnection);
}

QZWhiteBoardPdf::~QZWhiteBoardPdf()
{
    // The downloads' callbacks capture this board and read its members. Deleting them here ends
    // them while those members still exist; QObject's own clean-up of children would come after
    // the members are gone.
    delete m_bookDownload;
    m_bookDownload = nullptr;
    delete m_stuDownload;
    m_stuDownload = nullptr;
    RegisterBoardBroadcastSignal(this, false);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->RemoveSink(this);
    }
}

namespace {
// A static inside a function is built at its first use, so a path can be set without regard to the
// start-up order of other static objects.
QString& PagePathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString QZWhiteBoardPdf::BoardPagePath()
{
    // A path given to SetBoardPagePath comes first; setting an empty one brings back the page
    // below the program's folder.
    if (!PagePathOverride().isEmpty()) {
        return PagePathOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html/HtmlWhiteBoard/web/Board.html");
}

void QZWhiteBoardPdf::SetBoardPagePath(const QString& path)
{
    PagePathOverride() = path;
}

QString QZWhiteBoardPdf::ViewerProgramPath()
{
    return WBPdfViewerPass::ProgramPath();
}

void QZWhiteBoardPdf::SetViewerProgramPath(const QString& path)
{
    WBPdfViewerPass::SetProgramPath(path);
}

int QZWhiteBoardPdf::ViewerTimeoutMs()
{
    return WBPdfViewerPass::TimeoutMs();
}

// Connects the download signals to the frame that shows the board. Qt adds a new connection at
// each call, so giving the same frame twice would deliver each signal to it twice.
void QZWhiteBoardPdf::SetFrameInfo(qint64 elapsedMs, QWidget* frame, const QRect& rect, int classUiStyle,
                                   bool h5Interactive)
{
    QZWhiteBoardBase::SetFrameInfo(elapsedMs, frame, rect, classUiStyle, h5Interactive);
    if (frame == nullptr) {
        return;
    }
    // A QtWBWidget gets connections checked by the compiler, and two of the signals go to its
    // BookChange object instead of the widget itself.
    if (auto* own = qobject_cast<QtWBWidget*>(frame)) {
        connect(this, &QZWhiteBoardPdf::signalH5DownloadProgress, own, &QtWBWidget::slotH5DownloadProgress);
        connect(this, &QZWhiteBoardPdf::signalH5DownloadComplete, own, &QtWBWidget::slotH5DownloadComplete);
        connect(this, &QZWhiteBoardPdf::signalH5DownloadChangeBook, &own->BookChange(),
                &WBBookChange::OnChangeBookDownloaded);
        connect(this, &QZWhiteBoardPdf::signalHideDownloadWin, own, &QtWBWidget::slotHideDownloadWin);
        connect(this, &QZWhiteBoardPdf::signalStuPdfDownloadComplete, &own->BookChange(),
                &WBBookChange::OnStuPdfDownloaded);
        return;
    }
    // Another kind of frame is connected by slot names, so it must declare slots with exactly
    // these signatures; a mismatch shows only as a warning at run time. The slots with a single
    // bool leave out the signal's second value.
    connect(this, SIGNAL(signalH5DownloadProgress(QString)), frame, SLOT(slotH5DownloadProgress(QString)));
    connect(this, SIGNAL(signalH5DownloadComplete(bool, ulong)), frame, SLOT(slotH5DownloadComplete(bool)));
    connect(this, SIGNAL(signalH5DownloadChangeBook(bool, ulong)), frame,
            SLOT(slotH5DownloadChangeBook(bool)));
    connect(this, SIGNAL(signalHideDownloadWin()), frame, SLOT(slotHideDownloadWin()));
    connect(this, SIGNAL(signalStuPdfDownloadComplete(bool, ulong)), frame,
            SLOT(slotStuPdfDownloadComplete(bool)));
}

void QZWhiteBoardPdf::InitWBInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                                 IServiceCourseMgr* courseMgr)
{
    // The base must run first: the lines below read the member course_ and not the argument.
    QZWhiteBoardBase::InitWBInfo(user, course, room, courseMgr);
    m_sync.SetCourse(course_);
    // Without a course two hosts are assumed. With one, the length of its host list counts, even
    // when that is 0, and both downloads get the same number.
    int hostCount = 2;
    if (course_ != nullptr) {
        QList<QSharedPointer<IQZCourseHost>> hosts;
        course_->GetHostList(1, hosts);
        hostCount = hosts.size();
    }
    m_bookDownload->SetCourse(course_, hostCount);
    m_stuDownload->SetCourse(course_, hostCount);
}

void QZWhiteBoardPdf::InsertPdfEvent(int action, const QString& text)
{
    InsertEventLog(kPdfEvent, action, text);
}

QString QZWhiteBoardPdf::CurrentBookUrl() const
{
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(course_);
    return book != nullptr ? book->GetBookUrl() : QString();
}

bool QZWhiteBoardPdf::CreateWB()
{
    // A board has one browser. With one in place the call succeeds without touching the page;
    // loading it again is the work of RefreshWB and EnsureWebBrowser.
    if (!browser_.isNull()) {
        return true;
    }
    const QString page = BoardPagePath();
    if (!QFile::exists(page)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoardPdf::CreateWB error boardUrl:%1").arg(page));
        InsertPdfEvent(4, QString());
        return false;
    }
    const QString url = PageAddress(page);
    MakeBrowser(this);
    connect(browser_, &QZCefQt::emitDragFile, this, &QZWhiteBoardPdf::slotDragFile);
    connect(browser_, &QZCefQt::emitRenderProcessTerminated, this,
            &QZWhiteBoardPdf::slotRenderProcessTerminated);
    InsertPdfEvent(5, QString());
    QZ_LOG(LogLevel::Info, QStringLiteral("create pdf url"));
    // The slots are connected before this call, so that neither the creation signal nor the first
    // load end can be missed.
    browser_->CreateBrowser(url, QStringLiteral("QZWhiteBoardPdf"), false);
    PlaceBrowser();
    return true;
}

// Makes the browser if there is none and then reloads the page under its present address. Unlike
// RefreshWB it builds no new address, so a book changed since then reaches the page through the
// "url" message of SendStartup. True comes back even when the page file is missing and no browser
// could be made.
bool QZWhiteBoardPdf::EnsureWebBrowser()
{
    if (browser_.isNull()) {
        CreateWB();
    }
    if (!browser_.isNull()) {
        // The page is marked gone before the reload starts, so that messages sent from now on wait
        // for the new page instead of going to the one about to disappear.
        PageGone(QStringLiteral("reload"));
        browser_->Reload(false);
    }
    return true;
}

bool QZWhiteBoardPdf::RefreshWB()
{
    if (!browser_.isNull()) {
        BrowserLoadUrl();
    }
    return true;
}

// A file set by SetLocalPdf comes before the course's book. Otherwise the result is the place
// where the current book is stored, whether or not it has been downloaded, or an empty text
// without a current PDF book. Callers must therefore test for the file themselves.
QString QZWhiteBoardPdf::ShownPdfPath() const
{
    if (m_bUseLocalPdf) {
        return m_strLocalPdf;
    }
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(course_);
    return book != nullptr ? WBBookFiles::LocalPath(book) : QString();
}

QString QZWhiteBoardPdf::PageAddress(const QString& page) const
{
    QString url =
        QUrl::fromLocalFile(page).toString() + QStringLiteral("?%1").arg(QDateTime::currentSecsSinceEpoch());
    // A stored book is named in the address: the page opens it while it
    // loads. The "url" start-up message still says which book it shows.
    const QString pdf = ShownPdfPath();
    if (!pdf.isEmpty() && QFileInfo(pdf).isFile()) {
        // Encoding keeps the path in one query value whatever characters it has: "C:/a&b.pdf"
        // becomes "C%3A%2Fa%26b.pdf", where a bare "&" would end the value after "a".
        url += QStringLiteral("&book=") + QString::fromLatin1(QUrl::toPercentEncoding(pdf));
    }
    return url;
}

void QZWhiteBoardPdf::BrowserLoadUrl()
{
    if (course_ == nullptr) {
        return;
    }
    const QString page = BoardPagePath();
    if (!QFile::exists(page)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral(" can not get the board.html"));
        return;
    }
    const QString url = PageAddress(page);
    if (!browser_.isNull()) {
        PageGone(QStringLiteral("reload"));
        browser_->LoadUrl(url, false);
        // SendStartup ends this loading display. If the book is not stored when the load ends,
        // that happens only after its download, through OnH5DownloadComplete.
        OnShowH5Loading();
    }
}

// From here on ShownPdfPath gives this path instead of the course's book. The path is not tested
// and an open page is not touched; the file shows after the next load.
bool QZWhiteBoardPdf::SetLocalPdf(const QString& path)
{
    m_strLocalPdf = path;
    m_bUseLocalPdf = true;
    return true;
}

bool QZWhiteBoardPdf::WBNotify(EWBNotifyType type, const QString& text)
{
    if (type == WBNotifyChangeBookBtn) {
        CallJs(QStringLiteral("changebookbtn"), text);
    }
    return true;
}

bool QZWhiteBoardPdf::ChangeBook(IQZBook* book)
{
    if (book == nullptr || course_ == nullptr) {
        return false;
    }
    // A course's default book is not in its list: selecting its id clears
    // the selection, which makes it current all the same.
    course_->SelectBook(book->GetBookKind(), book->GetBookId());
    // The selection is read back to learn whether it took effect. An id that is neither in the
    // list nor the default book's leaves a different book current, and the change is refused.
    IQZBook* current = course_->GetCurrentBook(book->GetBookKind());
    if (current == nullptr || current->GetBookId() != book->GetBookId()) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("book %1 is not one of the course's books").arg(book->GetBookId()));
        return false;
    }
    // Makes OnH5DownloadComplete emit signalH5DownloadChangeBook after a successful download. No
    // download is started here.
    m_bBookChanged = true;
    return true;
}

void QZWhiteBoardPdf::slotLoadingState(bool isLoading, bool, bool)
{
    // This also covers loads begun by something other than BrowserLoadUrl or EnsureWebBrowser. The
    // end of loading is left to slotLoadEnd, because the page counts as ready only once its
    // start-up messages have gone out.
    if (isLoading) {
        PageGone(QStringLiteral("main-frame load started"));
    }
}

void QZWhiteBoardPdf::slotBrowserCreated(QString)
{
    OnShowH5Loading();
}

void QZWhiteBoardPdf::slotLoadEnd(QString url, bool main, int status)
{
    if (!main) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++  OnLoadEnd --- %1:").arg(status));
    const QString pdfPath = ShownPdfPath();
    // Noted even when the file is missing; slotLoadCrashBeforePage gives this path to the viewer.
    m_strCurPdfPath = pdfPath;
    // The mark belongs to one load of the page. Left over from an earlier one, it would make
    // ChangeMaterial hold back a book that the new page was not started with.
    m_startedWithBook.clear();
    if (pdfPath.isEmpty() || !QFile::exists(pdfPath)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++  OnLoadEnd  pdf File Not Exist---"));
        // A book changed while the page loaded, still on its way: the
        // page is set up once it is here.
        m_loadedWithoutBook = url;
        return;
    }
    // This load has its book, so the end of a later download must not run SendStartup for it a
    // second time.
    m_loadedWithoutBook.clear();
    SendStartup(url, pdfPath);
}

// Sets up a freshly loaded page in a fixed order: course, user, host, book, full course data,
// drawing number, class page, its drawings, and only then the held messages. CallJsImpl is used
// because the page is not marked ready yet, and SendOrHold would put the set-up into the queue
// behind older messages. Most texts are also gathered in sent for the course information report.
void QZWhiteBoardPdf::SendStartup(const QString& url, const QString& pdfPath)
{
    QMap<QString, QString> sent;
    OnHideH5Loading();

    QString course;
    draw_adapter_.BuildBoardCourseJson(false, course);
    CallJsImpl(QStringLiteral("course"), course);
    sent[QStringLiteral("course")] = course;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SetPdf Lesson info = %1").arg(course));

    QString user;
    draw_adapter_.BuildBoardUserJson(user);
    user = NoLineBreaks(user);
    CallJsImpl(QStringLiteral("user"), user);
    sent[QStringLiteral("user")] = user;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SetPdf User info = %1").arg(user));

    QString host;
    draw_adapter_.BuildBoardHostJson(0, course_ != nullptr && course_->IsCourseTypeExFlag(), is_teacher,
                                     host);
    CallJsImpl(QStringLiteral("host"), host);
    sent[QStringLiteral("host")] = host;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SetPdf hostinfo  = %1").arg(host));

    // The epoch second is added to the path before encoding, so the page gets a different text for
    // the same file when it is loaded again later.
    const QString withTime = QStringLiteral("%1?%2").arg(pdfPath).arg(QDateTime::currentSecsSinceEpoch());
    const QString pdfUrl = Indented(
        QJsonObject{{QStringLiteral("pdf"), QString::fromStdString(Tools::Encode(withTime.toUtf8()))}});
    CallJsImpl(QStringLiteral("url"), pdfUrl);
    sent[QStringLiteral("url")] = pdfUrl;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SetPdf url  = %1").arg(pdfUrl));

    const QString all =
        course_ != nullptr ? NoLineBreaks(course_->GetStringValue(COURSE_KEY_COURSE_JSON)) : QString();
    CallJsImpl(QStringLiteral("courseAll"), all);
    sent[QStringLiteral("courseAll")] = all;
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SetH5 course all = %1").arg(all));

    // The page's own drawing ids go on from the class's, so an undo or a
    // change names the drawing the class knows by that number.
    const QString boardSet =
        Indented(QJsonObject{{QStringLiteral("seqNo"), static_cast<int>(draw_adapter_.SeqNo())}});
    CallJsImpl(QStringLiteral("boardSet"), boardSet);
    sent[QStringLiteral("boardSet")] = boardSet;
    // Every load (a reload, a new render process, a dropped book) comes back
    // on the class's page with that page's drawings.
    const QString classPage = m_sync.ClassPage();
    if (!classPage.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++  OnRecvDocPage = %1").arg(classPage));
        CallJsImpl(QStringLiteral("page"), classPage);
        sent[QStringLiteral("page")] = classPage;
    }
    // The drawings follow the page message because they belong to the class's page, which need not
    // be the one a fresh load begins on. They are left out of sent, so the report carries no
    // strokes.
    for (const QString& paint : m_sync.PageDrawings()) {
        CallJsImpl(QStringLiteral("paint"), paint);
    }
    if (m_sync.DroppedDrawings() > 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 drawings of the page were dropped beyond the kept %2")
                                      .arg(m_sync.DroppedDrawings())
                                      .arg(WBPdfClassSync::kHeldPaintCap));
    }
    // Marks the page ready and sends the held messages after the set-up. Class drawings that came
    // during the load are not in that queue, since DrawBoardData leaves them to m_sync; they went
    // out just above and are not drawn twice.
    PageReadyReplay();

    if (!m_strEnterOut.isEmpty()) {
        CallJsImpl(QStringLiteral("enterout"), m_strEnterOut);
        sent[QStringLiteral("enterout")] = m_strEnterOut;
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++Teacher in/out call js %1").arg(m_strEnterOut));
    } else if (course_ != nullptr && !is_teacher) {
        // A board made after the teacher's entry never hears of it; the
        // teacher's leaving is told, and pauses the page again.
        CallJsImpl(QStringLiteral("enterout"), Indented(QJsonObject{{QStringLiteral("Bl_E_O"), 1}}));
    }

    // The true marks the set-up done by the board; the page's own "load" call sends the same
    // signal with false.
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify(
        true, QString());
    m_bH5Loaded = true;

    QString bookType = course_ != nullptr ? course_->GetBookType() : QString();
    if (bookType.isEmpty()) {
        bookType = QStringLiteral("0");
    }
    // The pointer belongs to a temporary byte array that lives until this call returns, so it must
    // not be kept beyond the call.
    SendCourseInfo(bookType.toLocal8Bit().constData(), sent);

    if (course_ != nullptr) {
        // Puts the course id into the class's storage under the H5BookData key, as a text inside a
        // JSON object: course 42 gives a "bookid" of "42". Each start-up with a course writes it
        // anew.
        AddConsistentStorage_C2S storage;
        storage.classId = static_cast<int64_t>(course_->GetCourseKey());
        KeyValue item;
        item.key = classrules::KeyText(classrules::ClassKey::H5BookData).toStdWString();
        item.value =
            Indented(QJsonObject{{QStringLiteral("bookid"), QString::number(course_->GetCourseId())}})
                .toStdWString();
        storage.items.push_back(item);
        if (IClassMgr* mgr = ClassMgr()) {
            mgr->AddConsistentStorage(&storage);
        }
    }
    InsertPdfEvent(6, url);
}

bool QZWhiteBoardPdf::CanSendBoardSync() const
{
    // The right to draw also decides over the page's "mouse", "scroll" and "pagechange" calls, so
    // a change to this rule reaches further than the strokes.
    return classrules::MaySendClassMessage(RuleMembers(), classrules::kBoardDrawingMessage);
}

// Takes one call from the page: strId names its type and strContent holds its data. The first
// matching branch handles it. Types are compared without regard to case, except "h5_ready", which
// must match exactly. Calls of an unknown type, and those whose JSON cannot be read, go to the
// browser's LogError as long as there is a browser.
void QZWhiteBoardPdf::slotJSCallCPlus(QString, QString strId, QString strContent)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("H52C type:%1 content:%2").arg(strId, strContent.left(512)));
    const auto is = [&strId](const char* type) {
        return strId.compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
    };
    const auto parseFail = [this, &strId, &strContent](const QString& message) {
        if (!browser_.isNull()) {
            browser_->LogError(strId, strContent, message);
        }
    };
    // The call's JSON object; no object, or an empty one, is refused with
    // the page's error.
    const auto readObject = [&parseFail](const QByteArray& text, const QString& message, QJsonObject& out) {
        if (JsonHelper::ParseJson(text, out) && !out.isEmpty()) {
            return true;
        }
        parseFail(message);
        return false;
    };
    auto* bus = BroadcastSignalManager::GetInstance();
    if (is("paint")) {
        // m_sync gets the drawing whether or not it may be sent, because SendStartup draws the
        // page again from m_sync. Without the right to send, SendPaint is not tried and no parse
        // error is reported.
        m_sync.KeepDrawing(strContent);
        if (CanSendBoardSync() && !m_sync.SendPaint(strContent)) {
            parseFail(QStringLiteral("QZWhiteBoardPdf::slotJSCallCPlus paint json prase fail"));
        }
    } else if (is("page") || is("pageNew")) {
        SendPage(strContent);
    } else if (is("mouse")) {
        if (CanSendBoardSync() && !m_sync.SendMouse(strContent)) {
            parseFail(QStringLiteral("QZWhiteBoardPdf::slotJSCallCPlus mouse json prase fail"));
        }
    } else if (is("scroll")) {
        if (!CanSendBoardSync()) {
            return;
        }
        QJsonObject object;
        if (!readObject(
                strContent.toLocal8Bit(),
                QStringLiteral("QZWhiteBoardBase::OnJSCallCPlus H5_CALL_CPLUS_TYPE_SCROLL json prase fail"),
                object)) {
            return;
        }
        // The detour through quint32 keeps the numbers from being negative in the report: a
        // scrollTop of -1 arrives as 4294967295.
        ReportScrollPos(0, static_cast<quint32>(IntOf(object, "scrollTop")), 0,
                        static_cast<quint32>(IntOf(object, "totalHeight")),
                        static_cast<quint32>(IntOf(object, "CurrentPage")));
    } else if (is("magic")) {
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnShowMagicImage(strContent);
    } else if (is("showerrorpage")) {
        OnShowErrorPage();
    } else if (is("teenpage")) {
        QJsonObject object;
        if (!readObject(
                strContent.toUtf8(),
                QStringLiteral("QZWhiteBoardPdf::OnJSCallCPlus H5_CALL_CPLUS_TYPE_PAGE json prase fail"),
                object)) {
            return;
        }
        const qint32 cur = IntOf(object, "cur");
        const qint32 count = IntOf(object, "count");
        // The page counts from 0 and the reports count from 1: cur 4 with count 20 is stored as 4
        // and announced as page 5 of 20. Unlike SendPage, this branch tells the class nothing.
        m_nCurPage = cur;
        m_nPageCount = count;
        ReportRealLogManager::GetInstance()->SetCourseBook(false, cur + 1, 0);
        ReportRealLogManager::GetInstance()->SetCourseBookTotalPage(count);
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("+++ SendDocPage CurrentPage= %1  total=%2").arg(cur + 1).arg(count));
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnShowQuizBtn();
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnUpdatePageNum(static_cast<quint64>(count),
                                                                      static_cast<quint64>(cur + 1));
    } else if (is("pagechange")) {
        // For a member with the right to draw, the listeners of the signal decide what becomes of
        // the turn. For others the content goes straight back to the page as "pageclick".
        if (CanSendBoardSync()) {
            emit bus->signal_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed(static_cast<quint64>(m_nCurPage),
                                                                             strContent);
        } else {
            CallJsImpl(QStringLiteral("pageclick"), strContent);
        }
    } else if (is("pageNotify")) {
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify(static_cast<WBCallbackType>(1),
                                                                         strContent);
    } else if (is("tipdata")) {
        QJsonObject object;
        if (!readObject(
                strContent.toLocal8Bit(),
                QStringLiteral("QZWhiteBoardPdf::OnJSCallCPlus H5_CALL_CPLUS_TYPE_DATATIP json prase fail"),
                object)) {
            return;
        }
        QString type;
        QString status;
        JsonHelper::GetValue(object, QStringLiteral("type"), type);
        JsonHelper::GetValue(object, QStringLiteral("status"), status);
        if (type.compare(QLatin1String("fixdata"), Qt::CaseInsensitive) == 0 &&
            status.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0 && course_ != nullptr) {
            // The closed tip is noted under the course's key, so closing it in one course leaves
            // the entries of other courses alone.
            IniManager::SetH5ConfigIniValue(QStringLiteral("/Tips/%1").arg(course_->GetCourseKey()),
                                            QStringLiteral("0"));
        }
    } else if (is("load")) {
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify(false, strContent);
    } else if (is("courseAreaData")) {
        QJsonObject object;
        if (!readObject(strContent.toUtf8(),
                        QStringLiteral("QZWhiteBoardPdf::OnJSCallCPlus courseAreaData json prase fail"),
                        object)) {
            return;
        }
        qint32 x = IntOf(object, "pX");
        qint32 y = IntOf(object, "pY");
        qint32 width = IntOf(object, "width");
        qint32 height = IntOf(object, "height");
        // The ratio is cut to a whole number: 2.5 divides by 2, and a width of 301 becomes 150. A
        // ratio below 1 is cut to 0, which the test below keeps from becoming a divisor.
        const int ratio =
            static_cast<int>(BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(nullptr, false));
        if (ratio > 0) {
            x /= ratio;
            y /= ratio;
            width /= ratio;
            height /= ratio;
        }
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Course Area Info]rect(%1, %2, %3, %4)").arg(x).arg(y).arg(width).arg(height));
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify(
            static_cast<quint32>(x), static_cast<quint32>(y), static_cast<quint32>(width),
            static_cast<quint32>(height));
    } else if (is("H5ChangeBook")) {
        emit bus->signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify(static_cast<WBCallbackType>(0),
                                                                         QString());
    } else if (is("animate")) {
        if (!strContent.isEmpty()) {
            emit signalWBMagicCallBack(strContent);
        }
    } else if (is("js2cpp_startspeechgrading")) {
        H5StartSpeechGrading(strContent);
    } else if (is("js2cpp_stopspeechgrading")) {
        H5StopSpeechGrading(strContent);
    } else if (is("js2cpp_startplayaudio")) {
        H5StartPlayAudioFile(strContent);
    } else if (is("js2cpp_stopplayaudio")) {
        H5StopPlayAudioFile(strContent);
    } else if (strId == QLatin1String("h5_ready")) {
        // The page's own start-up notice; nothing to do.
    } else if (!browser_.isNull()) {
        browser_->LogError(strId, strContent, QStringLiteral("QZWhiteBoardBase::OnJSCallCPlus UnDefine ID"));
    }
}

// Handles a page turn made on this board. m_sync reads the call into record first; if that fails,
// nothing is stored, announced or sent. Otherwise the numbers are stored and announced to the
// room's other parts, and the record goes to the class last.
void QZWhiteBoardPdf::SendPage(const QString& content)
{
    ClassDocPage record;
    if (!m_sync.TurnFromPage(content, CurrentBookUrl(), record)) {
        if (!browser_.isNull()) {
            browser_->LogError(QStringLiteral("page"), content,
                               QStringLiteral("QZWhiteBoardPdf::slotJSCallCPlus page json prase fail"));
        }
        return;
    }
    // The page log tells the stages apart by action: 0 once a turn of this board is read, 1 just
    // before it is sent, and 2 for a turn that came from the class.
    InsertPageLog(0, content);
    // Read as unsigned 16-bit numbers, just as OnRecvDocPage reads the turns of the class. The
    // index starts at 0, so index 2 is recorded as page 3.
    m_nCurPage = static_cast<quint16>(record.curPage);
    m_nPageCount = static_cast<quint16>(record.pageCount);
    RecordAppearedPage(m_nCurPage + 1);
    auto* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceQZWhiteBoardCallBack_OnShowQuizBtn();
    emit bus->signal_IServiceQZWhiteBoardCallBack_OnUpdatePageNum(static_cast<quint64>(m_nPageCount),
                                                                  static_cast<quint64>(m_nCurPage + 1));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoardBase::OnJSCallCPlus H5_CALL_CPLUS_TYPE_PAGECHANGE %1").arg(content));
    InsertPageLog(1, content);
    m_sync.SendPage(record);
}

int QZWhiteBoardPdf::OnPrelectBoardData(const ClassPrelectBoardData* data)
{
    // While the class still replays a page older than this member's last turn, its drawings belong
    // to that older page and would land on the wrong one. They are left out before the sender is
    // even looked at.
    if (data != nullptr && m_sync.BehindOwnTurn()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++  OnPrelectBoardData of the older page from %1 left out")
                                    .arg(static_cast<quint64>(data->senderId)));
        return 0;
    }
    if (data != nullptr && kBoardDrawing.MayObey(RuleMembers(), static_cast<quint64>(data->senderId))) {
        DrawBoardData(*data);
    }
    return 0;
}

// Takes a record into m_sync and draws it if the page is ready. It does not test the sender: a
// caller with a record from the class must do that first, as OnPrelectBoardData does.
void QZWhiteBoardPdf::DrawBoardData(const ClassPrelectBoardData& data)
{
    // Must run even when the page is not ready, since this is where m_sync learns of the record
    // that SendStartup draws later.
    const QStringList texts = m_sync.Drawings(data);
    QZ_LOG(LogLevel::Plain, QStringLiteral("*****WhiteBoard [%1] [BoardData] [%2]")
                                .arg(QStringLiteral("PDF"), page_ready_ ? QStringLiteral("Created")
                                                                        : QStringLiteral("Not Created")));
    if (!page_ready_) {
        // The page gets them with the page's other drawings when it loads.
        return;
    }
    // One short line a record: a stroke's points are no reading for the log.
    qsizetype characters = 0;
    for (const QString& text : qAsConst(texts)) {
        CallJsImpl(QStringLiteral("paint"), text);
        characters += text.size();
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++  OnPrelectBoardData = %1 drawing(s), %2 characters from %3")
                                .arg(texts.size())
                                .arg(characters)
                                .arg(static_cast<quint64>(data.senderId)));
}

int QZWhiteBoardPdf::OnPencilPos(const ClassPencilPos* data)
{
    if (data == nullptr || !kBoardPointer.MayObey(RuleMembers(), static_cast<quint64>(data->senderId))) {
        return 0;
    }
    const QString text = m_sync.Pencil(*data);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("*****WhiteBoard [%1] [PencilPos:%2] [%3]")
               .arg(QStringLiteral("PDF"), text,
                    page_ready_ ? QStringLiteral("Created") : QStringLiteral("Not Created")));
    // A pointer position is neither queued nor sent later when the page is not ready, unlike a
    // drawing.
    if (page_ready_) {
        CallJsImpl(QStringLiteral("mouse"), text);
    }
    return 0;
}

// Takes a page turn from the class. The order of the tests matters: first the sender's right, then
// whether this is an earlier turn of this member's own, then whether the board is still ahead of a
// replay. Only a turn that passes all three changes the drawings and the page.
int QZWhiteBoardPdf::OnRecvDocPage(const ClassDocPage* data)
{
    if (data == nullptr || !kBoardPageTurn.MayObey(RuleMembers(), static_cast<quint64>(data->senderId))) {
        return 0;
    }
    const int index = static_cast<quint16>(data->curPage);
    const int count = static_cast<quint16>(data->pageCount);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("*****WhiteBoard [%1] [Page:%2/%3] [%4]")
               .arg(QStringLiteral("PDF"))
               .arg(index)
               .arg(count)
               .arg(page_ready_ ? QStringLiteral("Created") : QStringLiteral("Not Created")));
    InsertPageLog(2, QString::number(index));
    // Example: this member turned to page 3 and then to page 5, and the class's replay brings page
    // 3 back. The board stays on page 5, marks itself as behind the replay and tells the class
    // page 5 again.
    if (m_sync.IsOlderOwnTurn(*data, RuleMembers()->RuleSelfUid())) {
        m_sync.SetBehindOwnTurn(true);
        // Said again in case the newer turn was lost with the old
        // connection; the class takes the same page twice as once.
        const bool again = m_sync.SendPageAgain();
        QZ_LOG(LogLevel::Info,
               QStringLiteral("the class's page %1 is an earlier turn of this member's own: its "
                              "last turn, page %2, stays%3")
                   .arg(index + 1)
                   .arg(m_nCurPage + 1)
                   .arg(again ? QStringLiteral(" and is said again") : QString()));
        return 0;
    }
    if (m_sync.BehindOwnTurn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the class's page %1 came before this member's last turn, page "
                                              "%2, which stays")
                                   .arg(index + 1)
                                   .arg(m_nCurPage + 1));
        return 0;
    }
    // This has to come before TurnFromClass, which makes the new page the current one for m_sync;
    // afterwards the two would no longer differ and the old page's drawings would stay. A repeated
    // message for the same page keeps its drawings.
    if (m_sync.IsOtherPage(index)) {
        ClearPageDrawing();
    }
    const QString text = m_sync.TurnFromClass(*data);
    // Nothing is queued for a page that is not ready: SendStartup asks m_sync for the class's page
    // when the load ends.
    if (page_ready_) {
        CallJsImpl(QStringLiteral("page"), text);
    }
    return 0;
}

int QZWhiteBoardPdf::OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New*)
{
    // The class's answer to the entry's completion: it comes after the
    // entry's replay and before the turns held meanwhile take effect.
    if (m_sync.BehindOwnTurn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the class's replay of its older page has ended"));
        // From now on drawings and page turns of the class are taken again; as long as the mark is
        // set, OnPrelectBoardData and OnRecvDocPage return early.
        m_sync.SetBehindOwnTurn(false);
    }
    return 0;
}

// Sends a record made on the spot down the same path as a class drawing, so that m_sync and a
// ready page both learn of it. The sender test is left out because no member sent it.
void QZWhiteBoardPdf::ClearPageDrawing()
{
    ClassPrelectBoardData clear;
    clear.operation = 4;
    DrawBoardData(clear);
}

// Tells the page to switch to the named kind of course. For "pdf", in any case, the encoded path
// of the stored book goes along; other names go out with an empty urlData. The message is held if
// the page is not ready.
bool QZWhiteBoardPdf::ChangeMaterial(const QString& material)
{
    QJsonObject change{{QStringLiteral("targetCourse"), material}};
    QJsonObject urlData;
    if (material.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        const QString path = WBBookFiles::LocalPath(WBBookFiles::CurrentPdfBook(course_));
        if (path.isEmpty() || !QFile::exists(path)) {
            // Without the file there is nothing to switch to, so the page is told nothing and the
            // download starts; OnH5DownloadComplete carries on from its end.
            RetryCourseDownload();
            return true;
        }
        // The exchange clears the mark, so it holds back one change at most. A page that
        // OnH5DownloadComplete has just set up with this book need not open it again, while a
        // later change to the same book is sent.
        if (path == std::exchange(m_startedWithBook, QString())) {
            QZ_LOG(LogLevel::Info, QStringLiteral("the page started on the book %1").arg(path));
            return true;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** 切换教材*** pdf  %1").arg(path));
        urlData[QStringLiteral("url")] = QString::fromStdString(Tools::Encode(path.toUtf8()));
    }
    change[QStringLiteral("urlData")] = urlData;
    const QString text = QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact));
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 切换教材*** json=%1").arg(text));
    SendOrHold(QStringLiteral("changeCourse"), text);
    return true;
}

void QZWhiteBoardPdf::TeacherEnterRoom(bool in)
{
    QZ_LOG(LogLevel::Plain,
           in ? QStringLiteral("+++Teacher enter class") : QStringLiteral("+++Teacher out class"));
    const QString text = Indented(QJsonObject{{QStringLiteral("Bl_E_O"), in ? 1 : 0}});
    // Kept for the page's next load, which starts without the teacher.
    m_strEnterOut = text;
    // A page that is not ready gets no queued message. SendStartup sends the latest text, so
    // several entries and exits during a load end in the last state alone.
    if (page_ready_) {
        CallJsImpl(QStringLiteral("enterout"), text);
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++Teacher in/out call js %1").arg(text));
    }
}

void QZWhiteBoardPdf::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    QZWhiteBoardBase::OnTeacherEnterRoom(lpTeacher);
    TeacherEnterRoom(true);
    // Each entry of the class, a re-entry after the connection came back
    // too, tells the teacher of itself: the class hears its page again.
    if (is_teacher && m_sync.SendPageAgain()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ SendDocPage again CurrentPage= %1").arg(m_nCurPage + 1));
    }
}

void QZWhiteBoardPdf::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    TeacherEnterRoom(false);
}

// Shows a PDF file dropped on the page in place of the course's book. Only the ending of the name
// is looked at, in any case, so "A.PDF" is taken; other files and an empty path are ignored
// without a message. The reload then brings the file in through SendStartup.
void QZWhiteBoardPdf::slotDragFile(QString file_path)
{
    if (file_path.isEmpty()) {
        return;
    }
    if (QFileInfo(file_path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        return;
    }
    CancelPdfDownload();
    SetLocalPdf(file_path);
    EnsureWebBrowser();
}

void QZWhiteBoardPdf::slotRenderProcessTerminated(int crash_num, int status, QString url)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("crash_num:%1,status:%2,url:%3").arg(crash_num).arg(status).arg(url));
    // The messages must be held from here on, since the process that would take them has ended;
    // the next load end sends them.
    PageGone(QStringLiteral("render process ended"));
    if (user_ != nullptr && course_ != nullptr) {
        const QString content = CrashText(status);
        InsertPdfEvent(8, Indented(QJsonObject{{QStringLiteral("status"), status},
                                               {QStringLiteral("content"), content}}));
    }
    // Only a crash_num of 1 goes on to OnLoadPageCrash; other counts are just logged and reported,
    // so repeated crashes do not set off the same handling again.
    if (crash_num == 1) {
        OnLoadPageCrash(0);
    }
}

// Starts a pass of the external viewer over m_strCurPdfPath, the path noted at the last load end
// or book download. The outcome comes later by signal: success leads to slotCompressFinish, which
// loads the page again, and failure to ReportViewerFailure. Listeners of emitCompressRes get 1 for
// success and 0 for failure, a missing viewer program included.
void QZWhiteBoardPdf::slotLoadCrashBeforePage()
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[Info] %1").arg(QStringLiteral("QZWhiteBoardPdf::slotLoadCrashBeforePage")));
    const QString program = ViewerProgramPath();
    if (!QFileInfo(program).isFile()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZPdfViewer.exe no exist:%1").arg(program));
        InsertPdfEvent(12, program);
        emit emitCompressRes(0);
        return;
    }
    // A second request during a pass is dropped without a result of its own; the pass under way
    // reports for both.
    if (m_viewer.IsWaiting()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("a viewer pass runs already"));
        return;
    }
    // Only our own viewer is ended, by its process.
    m_viewer.EndViewer();
    // The actions of a pass in the event log: 9 at its start, then 10 for success or 11 for
    // failure. A missing program is logged as 12 and no pass starts.
    InsertPdfEvent(9, QString());
    m_viewer.Run(m_strCurPdfPath);
}

void QZWhiteBoardPdf::ReportViewerFailure()
{
    InsertPdfEvent(11, QString());
    emit emitCompressRes(0);
}

void QZWhiteBoardPdf::slotCompressFinish()
{
    InsertPdfEvent(10, QString());
    emit emitCompressRes(1);
    RefreshWB();
}

// ------------------------------------------------------------ book download

void QZWhiteBoardPdf::MakeDownloads()
{
    WBBookDownload::Options book;
    // The book is looked up through callbacks because this runs in the constructor, before there
    // is a course, and because ChangeBook can make another book current later.
    book.target = [this] {
        IQZBookPDF* pdf = WBBookFiles::CurrentPdfBook(course_);
        return WBBookDownload::Target{pdf != nullptr ? pdf->GetBookUrl() : QString(),
                                      WBBookFiles::LocalPath(pdf),
                                      pdf != nullptr ? pdf->GetFileKey() : QString()};
    };
    book.expectedMd5 = [this] { return CourseMd5(WBBookFiles::CurrentPdfBook(course_)); };
    book.verify = true;
    book.skipOwnHost = true;
    m_bookDownload = new WBBookDownload(std::move(book), this);
    connect(m_bookDownload, &WBBookDownload::attempting, this,
            [this](QString url) { InsertPdfEvent(0, url); });
    connect(m_bookDownload, &WBBookDownload::attemptStarted, this, &QZWhiteBoardPdf::signalH5DownloadStart);
    connect(m_bookDownload, &WBBookDownload::progress, this, &QZWhiteBoardPdf::signalH5DownloadProgress);
    // OnBookDownloadEnded looks for the file at this path, and the viewer pass uses it as well.
    connect(m_bookDownload, &WBBookDownload::arrived, this, [this](QString dest) { m_strCurPdfPath = dest; });
    // The book is looked up again for each retry, as it may have changed or be gone since the
    // download began.
    connect(m_bookDownload, &WBBookDownload::retrying, this, [this] {
        if (IQZBookPDF* pdf = WBBookFiles::CurrentPdfBook(course_)) {
            pdf->SetUseCourse1(true);
        }
        InsertPdfEvent(2, QString());
    });
    connect(m_bookDownload, &WBBookDownload::finished, this, &QZWhiteBoardPdf::OnBookDownloadEnded);

    // The student's PDF gives only a target. The MD5 callback, verify and skipOwnHost, which the
    // course book sets, keep their defaults here.
    WBBookDownload::Options student;
    student.target = [this] {
        IQZBookPDF* pdf = WBBookFiles::CurrentPdfBook(course_);
        if (pdf == nullptr) {
            return WBBookDownload::Target();
        }
        return WBBookDownload::Target{pdf->GetStudentBookUrl(), pdf->GetStudentLocalPath(),
                                      pdf->GetStudentFileKey()};
    };
    m_stuDownload = new WBBookDownload(std::move(student), this);
    connect(m_stuDownload, &WBBookDownload::finished, this, [this](bool ok, bool res, QString) {
        // Only a good end is passed on; a failed student download emits nothing, so listeners
        // cannot wait for a signal in that case.
        if (ok) {
            emit signalStuPdfDownloadComplete(true, res ? 1 : 0);
        }
    });
}

// Passes the end of the course book's download on to OnH5DownloadComplete: a failure with res as 1
// or 0, a success with 1. Whether the file is really there is only logged at this point.
void QZWhiteBoardPdf::OnBookDownloadEnded(bool ok, bool res, const QString& md5)
{
    if (!ok) {
        OnH5DownloadComplete(false, res ? 1 : 0, md5);
        if (IQZBookPDF* pdf = WBBookFiles::CurrentPdfBook(course_)) {
            pdf->SetUseCourse1(true);
        }
        return;
    }
    QZ_LOG(
        LogLevel::Plain,
        QFile::exists(m_strCurPdfPath)
            ? QStringLiteral("+++ QZWhiteBoardPDF::OnNetTaskComplete success pdf exist")
            : QStringLiteral("+++ QZWhiteBoardPDF::OnNetTaskComplete success,but pdf file no exist error"));
    OnH5DownloadComplete(true, 1, md5);
}

bool QZWhiteBoardPdf::IsDownloading() const
{
    return m_bookDownload->IsRunning();
}

int QZWhiteBoardPdf::HostCount() const
{
    return m_bookDownload->HostCount();
}

// Starts the current book's download from the beginning, unless one for the same file key is
// already under way. A download of another book is reset first. The returned true says nothing
// about the file; the outcome comes through OnH5DownloadComplete.
bool QZWhiteBoardPdf::RetryCourseDownload()
{
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(course_);
    if (m_bookDownload->IsBusyWith(book != nullptr ? book->GetFileKey() : QString())) {
        return true;
    }
    m_bookDownload->Reset();
    m_bookDownload->Start();
    return true;
}

bool QZWhiteBoardPdf::OnH5DownloadComplete(bool ok, unsigned long err, const QString& md5)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnH5DownloadComplete:%1 downloadmd5:%2").arg(ok ? 1 : 0).arg(md5));
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(course_);
    const QString current = book != nullptr ? book->GetFileKey() : QString();
    // Guards against the late end of an earlier book: if ChangeBook went from book A to book B
    // while A was loading, A's key no longer matches and nothing is announced. Two empty keys
    // count as equal.
    if (current != md5) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("OnH5DownloadComplete ignored, currentmd5:%1, downloadmd5:%2").arg(current, md5));
        return false;
    }
    // With this flag a successful download takes a shorter way: the page is loaded again and the
    // download window hidden, without the log entry and the completion signals below. A failure
    // still goes the usual way.
    if (course_ != nullptr && course_->GetRuntimeFlag2() && ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("is_other book"));
        RefreshWB();
        emit signalHideDownloadWin();
        return true;
    }
    // The actions of a book download in the event log: 0 an attempt, 1 success, 2 a retry, 3
    // failure.
    InsertPdfEvent(ok ? 1 : 3, m_bookDownload->Url());
    const QString pdfPath = ShownPdfPath();
    // The noted address is filled only when a load ended without the book's file. That page is
    // still loaded and waiting, so it gets its start-up messages now instead of a reload.
    if (ok && !m_loadedWithoutBook.isEmpty() && QFile::exists(pdfPath)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the page loaded before its book: set up with it now"));
        m_strCurPdfPath = pdfPath;
        // The exchange empties the noted address while passing it on, so the end of another
        // download cannot set up the same page twice.
        SendStartup(std::exchange(m_loadedWithoutBook, QString()), pdfPath);
        // Set before the signals below are emitted: a listener that answers with ChangeMaterial
        // then finds the mark, and the page is not told to open the same book again.
        m_startedWithBook = pdfPath;
    }
    emit signalH5DownloadComplete(ok, err);
    if (m_bBookChanged && ok) {
        emit signalH5DownloadChangeBook(ok, err);
    }
    return true;
}

// ------------------------------------------------------- student PDF

bool QZWhiteBoardPdf::RestartStuPdfDownload()
{
    // The reset comes before the tests, so an earlier student download is given up even when no
    // new one can start.
    m_stuDownload->Reset();
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(course_);
    if (book == nullptr) {
        return true;
    }
    const QString md5 = book->GetStudentFileKey();
    // An empty key is let through. A key that is given must have the form of an MD5; with any
    // other text no download starts, and true is returned all the same.
    if (!md5.isEmpty() && !WBBookFiles::IsMd5Name(md5)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("student md5 name \"%1\" is not 32 hex digits, no download").arg(md5));
        return true;
    }
    m_stuDownload->Start();
    return true;
}
