#include "QZWhiteBoardWeb.h"

#include "WBHelpers.h"
#include "WBRoles.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassStorageRecords.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "svc/SVCManager.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <utility>

using wbhelpers::ClassMgr;
using wbhelpers::Indented;
using wbhelpers::NoLineBreaks;

namespace {

// What the page reads itself, for the rule walk and the one check before
// the page hears it.
const classrules::SinkHandler kPageStorage(classrules::ClassData::Message,
                                           classrules::kBoardPageStorageMessage);
const classrules::SinkHandler kPageItems(classrules::ClassData::Message, classrules::kBoardPageItemsMessage);

QString Dec(quint64 value)
{
    return QString::number(value);
}

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

QString FromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// A number from the page: a JSON number or a decimal text; 0 when missing.
qint32 Int(const QJsonObject& object, const char* key)
{
    qint32 value = 0;
    if (!JsonHelper::GetValue(object, QLatin1String(key), value)) {
        value = 0;
    }
    return value;
}

// A text key from the page: a JSON string, else empty.
QString Str(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A value from the page: a string as it is, an object or array as its
// indented text.
QString Text(const QJsonObject& object, const char* key)
{
    QString text;
    if (!JsonHelper::GetText(object, QLatin1String(key), text)) {
        text.clear();
    }
    return text;
}

QJsonArray ArrayOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isArray() ? value.toArray() : QJsonArray();
}

// A stored value for the page: a JSON object as that object, any other
// JSON as an empty object; false when the text is no JSON.
bool PageValue(const std::wstring& text, QJsonObject& out)
{
    return JsonHelper::ParseJson(QString::fromStdWString(text).toUtf8(), out);
}

template <typename Record> void FillLocation(Record& record, quint64 classKey, const QJsonObject& object)
{
    record.classId = static_cast<int64_t>(classKey);
    record.textBookId = static_cast<int16_t>(Int(object, "textBookID") & 0xFFFF);
    record.textBookType = static_cast<int8_t>(Int(object, "textBookType") & 0xFF);
    record.page = static_cast<int16_t>(Int(object, "page") & 0xFFFF);
}

// The place of a class message in the book, for the page.
QJsonObject PageKeys(quint64 classId, int bookId, int bookType, int page)
{
    QJsonObject object;
    object[QStringLiteral("CID")] = Dec(classId);
    object[QStringLiteral("textBookID")] = Dec(static_cast<quint16>(bookId));
    object[QStringLiteral("textBookType")] = Dec(static_cast<quint8>(bookType));
    object[QStringLiteral("page")] = Dec(static_cast<quint16>(page));
    return object;
}

// One drawn entry for the page: its server id, the other id under its key,
// the stored value when it is JSON, and no byte data.
QJsonObject EntryObject(quint32 serverId, const char* idKey, quint64 id, const std::wstring& stored)
{
    QJsonObject entry;
    entry[QStringLiteral("svcID")] = Dec(serverId);
    entry[QLatin1String(idKey)] = Dec(id);
    QJsonObject value;
    if (PageValue(stored, value)) {
        entry[QStringLiteral("value")] = value;
    }
    entry[QStringLiteral("byteDataLength")] = 0;
    entry[QStringLiteral("byteData")] = QString();
    return entry;
}

// The page's ids every web board takes, in the order they are matched.
const char* const kPageCalls[] = {
    "gSetData",
    "pageData",
    "scrollData",
    "wbAddData",
    "wbDelData",
    "wbEditData",
    "wbClearData",
    "wbReqData",
    "clAddData",
    "clDelData",
    "clEditData",
    "clClearData",
    "clReqData",
    "notifyData",
    "courseAreaData",
    "showerrorpage",
    "js2cpp_startspeechgrading",
    "js2cpp_stopspeechgrading",
    "js2cpp_startplayaudio",
    "js2cpp_stopplayaudio",
    "js2cpp_refresh",
    "restartclassroom",
};

} // namespace

QZWhiteBoardWeb::QZWhiteBoardWeb(QWidget* parent) : QZWhiteBoardBase(parent)
{
    m_created.start();
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->AddSink(this);
    }
    RegisterBoardBroadcastSignal(this, true);
}

QZWhiteBoardWeb::~QZWhiteBoardWeb()
{
    RegisterBoardBroadcastSignal(this, false);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->RemoveSink(this);
    }
}

QString QZWhiteBoardWeb::Fn(const char* method) const
{
    return ClassName() + QStringLiteral("::") + QLatin1String(method);
}

quint32 QZWhiteBoardWeb::TicksSinceCreate() const
{
    return static_cast<quint32>(m_created.elapsed());
}

void QZWhiteBoardWeb::CreatePage(const QString& url, const QString& tag)
{
    if (!browser_.isNull()) {
        browser_->CreateBrowser(url, tag, false);
    }
}

void QZWhiteBoardWeb::ShowPage(const QString& url, const QString& tag)
{
    page_url_ = url;
    CreatePage(url, tag);
    PlaceBrowser();
}

bool QZWhiteBoardWeb::EnsureWebBrowser()
{
    if (browser_.isNull()) {
        CreateWB();
    }
    return true;
}

void QZWhiteBoardWeb::BrowserLoadUrl(QString& url, bool load)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[QZWhiteBoard] %1").arg(Fn("BrowserLoadUrl")));
    if (course_ == nullptr) {
        return;
    }
    QString page;
    QString source;
    QString pages;
    GetCourseSource(page, source, pages);
    url = TimedPageUrl(page);
    if (!load) {
        return;
    }
    if (browser_.isNull() || url.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("++++h5 param err!"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++  NavigateURL h5 = %1").arg(url));
    BeforeNavigate(url);
    LoadPage(url);
    OnShowH5Loading();
}

void QZWhiteBoardWeb::SendAtOnce(const QString& type, const QString& text)
{
    CallJsImpl(type, text);
}

void QZWhiteBoardWeb::slotBrowserCreated(QString)
{
    OnShowH5Loading();
}

void QZWhiteBoardWeb::slotJSCallCPlus(QString strUrl, QString strId, QString strContent)
{
    OnJSCallCPlus(strUrl, strId, strContent);
}

void QZWhiteBoardWeb::slotLoadingState(bool isLoading, bool, bool)
{
    if (isLoading) {
        PageGone(QStringLiteral("main-frame load started"));
    }
}

// ------------------------------------------------------------------ dispatch

void QZWhiteBoardWeb::LogPageCall(const QString& strUrl, const QString& strId, const QString& strContent)
{
    QZ_LOG_FN(Fn("OnJSCallCPlus"), LogLevel::Plain,
              QStringLiteral("QZWhiteBoardH5::OnJSCallCPlus strUrl = %1, strId = %2, strContent = %3")
                  .arg(strUrl, strId, strContent));
}

void QZWhiteBoardWeb::OnJSCallCPlus(QString strUrl, QString strId, QString strContent)
{
    LogPageCall(strUrl, strId, strContent);
    if (OnOwnPageCall(strUrl, strId, strContent)) {
        return;
    }
    QString matched;
    for (const char* id : kPageCalls) {
        if (strId.compare(QLatin1String(id), Qt::CaseInsensitive) == 0) {
            matched = QLatin1String(id);
            break;
        }
    }
    const auto is = [&matched](const char* id) { return matched == QLatin1String(id); };
    if (matched.isEmpty()) {
        Record(Step::UnknownCall, strId);
        PageLogError(strId, strContent, QStringLiteral("QZWhiteBoard1V1H5::OnJSCallCPlus UnDefine ID"));
    } else if (is("gSetData")) {
        H5GSetData(strContent);
    } else if (is("pageData")) {
        Record(Step::PageCallIn, strContent);
        H5PageData(strContent);
    } else if (is("scrollData")) {
        H5ScrollData(strContent);
    } else if (is("wbAddData")) {
        H5WhiteboardAddData(strContent);
    } else if (is("wbDelData")) {
        H5WhiteboardDelData(strContent);
    } else if (is("wbEditData")) {
        H5WhiteboardEditData(strContent);
    } else if (is("wbClearData")) {
        H5WhiteboardClearData(strContent);
    } else if (is("wbReqData")) {
        H5WhiteboardReqData(strContent);
    } else if (is("clAddData")) {
        H5ClassAddData(strContent);
    } else if (is("clDelData")) {
        H5ClassDelData(strContent);
    } else if (is("clEditData")) {
        H5ClassEditData(strContent);
    } else if (is("clClearData")) {
        H5ClassClearData(strContent);
    } else if (is("clReqData")) {
        H5ClassReqData(strContent);
    } else if (is("notifyData")) {
        H5NotifyData(strContent);
    } else if (is("courseAreaData")) {
        CourseAreaData(strId, strContent);
    } else if (is("showerrorpage")) {
        ShowErrorPageCall(strUrl, strContent);
    } else if (is("js2cpp_startspeechgrading")) {
        H5StartSpeechGrading(strContent);
        Record(Step::SpeechStarted, strContent);
    } else if (is("js2cpp_stopspeechgrading")) {
        H5StopSpeechGrading(strContent);
        Record(Step::SpeechStopped, strContent);
    } else if (is("js2cpp_startplayaudio")) {
        H5StartPlayAudioFile(strContent);
    } else if (is("js2cpp_stopplayaudio")) {
        H5StopPlayAudioFile(strContent);
    } else if (is("js2cpp_refresh")) {
        StopSpeechActivity(1);
    } else if (is("restartclassroom")) {
        RestartClassroom(strId, strContent);
    }
}

bool QZWhiteBoardWeb::ParseCall(const char* handler, const char* logName, const QString& content,
                                QJsonObject& out, const char* contentName)
{
    const QString function = Fn(handler);
    QZ_LOG_FN(function, LogLevel::Plain,
              QStringLiteral("H52C %1 %2 = %3").arg(Fn(logName), QLatin1String(contentName), content));
    if (!JsonHelper::ParseJson(content.toUtf8(), out)) {
        PageLogError(QLatin1String(handler), content, function + QStringLiteral(" json prase fail"));
        return false;
    }
    return true;
}

void QZWhiteBoardWeb::CourseAreaData(const QString& strId, const QString& content)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(PageBytes(content), object)) {
        PageLogError(strId, content,
                     QStringLiteral("QZWhiteBoard1V1H5::OnJSCallCPlus courseAreaData json prase fail"));
        return;
    }
    int x = Int(object, "pX");
    int y = Int(object, "pY");
    int width = Int(object, "width");
    int height = Int(object, "height");
    const auto rect = [&] { return QStringLiteral("%1, %2, %3, %4").arg(x).arg(y).arg(width).arg(height); };
    Record(Step::AreaRead, rect());
    ScaleCourseArea(x, y, width, height);
    Record(Step::AreaScaled, rect());
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify(
        static_cast<quint32>(x), static_cast<quint32>(y), static_cast<quint32>(width),
        static_cast<quint32>(height));
}

void QZWhiteBoardWeb::ShowErrorPageCall(const QString&, const QString&)
{
    OnShowErrorPage();
}

void QZWhiteBoardWeb::RestartClassroom(const QString& strId, const QString& content)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(PageBytes(content), object)) {
        Record(Step::RestartUnread, content);
        PageLogError(strId, content,
                     QStringLiteral("QZWhiteBoard1V1H5::OnJSCallCPlus H5CourseLoad json prase fail"));
        return;
    }
    Record(Step::Restart, content);
    // A number or a decimal text; missing or not a number counts as 0.
    const QJsonValue typeValue = object.value(QStringLiteral("type"));
    const int type = typeValue.isDouble() ? typeValue.toInt() : typeValue.toString().toInt();
    if (type != 0) {
        return;
    }
    const QJsonValue dataValue = object.value(QStringLiteral("data"));
    if (!dataValue.isObject()) {
        return;
    }
    const QJsonObject data = dataValue.toObject();
    const auto read = [&data](const char* key) {
        QString text;
        if (!JsonHelper::GetValue(data, QLatin1String(key), text)) {
            text.clear();
        }
        return text;
    };
    const QString teacherPage = read("TeaCourseH5Source");
    const QString studentPage = read("StuCourseH5Source");
    // The next book's pages replace this one's: only a secure address may.
    for (const QString& page : {teacherPage, studentPage}) {
        if (!page.isEmpty() && !page.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            QZ_LOG_FN(
                Fn("OnJSCallCPlus"), LogLevel::Error,
                QStringLiteral("restartclassroom refused: the page address is not https: %1").arg(page));
            return;
        }
    }
    ListItmData item;
    const QString id = read("id");
    const QString pageCount = read("H5PageCount");
    Record(Step::RestartPages, pageCount);
    item.nId = id.toULongLong();
    item.nBookType = ListItmData::BookH5;
    *item.text(0) = id;
    *item.text(1) = read("name");
    *item.text(6) = teacherPage;
    *item.text(7) = studentPage;
    *item.text(8) = pageCount;
    *item.text(9) = read("Controller");
    emit signChangeH5Book(item);
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify(
        WB_CALLBACK_RESTART_H5_BOOK, id);
}

// ------------------------------------------------------- board data to class

// The board-data calls share one road: the log line and the parse, the
// record's place in the book from the page, what the call adds, the class.
template <typename Message, typename Fill>
void QZWhiteBoardWeb::SendLocated(const char* handler, const char* logName, const QString& content,
                                  int (IClassMgr::*send)(const Message*), Fill fill, const char* contentName)
{
    QJsonObject object;
    if (!ParseCall(handler, logName, content, object, contentName)) {
        return;
    }
    Message record;
    FillLocation(record, course_->GetCourseKey(), object);
    fill(record, object);
    if (IClassMgr* mgr = ClassMgr()) {
        (mgr->*send)(&record);
    }
}

namespace {

// What a clear takes beside the place: nothing.
const auto kPlaceOnly = [](auto&, const QJsonObject&) {};

// New entries: the board's carry one local id for the call, the class
// data's one each.
std::vector<ClientGraphicInfo> AddEntries(const QJsonObject& object, bool idPerEntry)
{
    const qint32 callId = Int(object, "localID") & 0xFFFF;
    std::vector<ClientGraphicInfo> entries;
    for (const QJsonValue element : ArrayOf(object, "data")) {
        const QJsonObject item = element.toObject();
        ClientGraphicInfo entry;
        entry.localId = idPerEntry ? Int(item, "localID") : callId;
        entry.value = Wide(Text(item, "value"));
        entries.push_back(entry);
    }
    return entries;
}

// Server ids of a delete list: decimal texts; anything else is skipped.
template <typename Log> std::vector<int32_t> DeleteIds(const QJsonObject& object, Log log)
{
    std::vector<int32_t> ids;
    for (const QJsonValue element : ArrayOf(object, "data")) {
        bool ok = false;
        const quint32 id = element.toString().trimmed().toUInt(&ok, 10);
        if (!element.isString() || !ok) {
            continue;
        }
        ids.push_back(static_cast<int32_t>(id));
        log(id);
    }
    return ids;
}

std::vector<ServerGraphicInfoLite> EditEntries(const QJsonObject& object)
{
    std::vector<ServerGraphicInfoLite> entries;
    for (const QJsonValue element : ArrayOf(object, "data")) {
        const QJsonObject item = element.toObject();
        ServerGraphicInfoLite entry;
        entry.serverId = Int(item, "svcID");
        entry.value = Wide(Text(item, "value"));
        entries.push_back(entry);
    }
    return entries;
}

template <typename Record> void ReadBeginId(Record& record, const QJsonObject& object)
{
    record.beginId = Int(object, "beginID");
}

} // namespace

void QZWhiteBoardWeb::H5WhiteboardAddData(QString content)
{
    SendLocated("H5WhiteboardAddData", "OnH5WBCLAddData", content, &IClassMgr::AddInfoWriteOnBoard,
                [](AddInfoWriteOnBoard_C2S& record, const QJsonObject& object) {
                    record.items = AddEntries(object, false);
                });
}

void QZWhiteBoardWeb::H5ClassAddData(QString content)
{
    SendLocated(
        "H5ClassAddData", "H5ClassAddData", content, &IClassMgr::AddClassData,
        [](AddClassData_C2S& record, const QJsonObject& object) { record.items = AddEntries(object, true); },
        "H5ClassAddData");
}

template <typename Message>
void QZWhiteBoardWeb::SendDelete(const char* handler, const char* logName, const QString& content,
                                 int (IClassMgr::*send)(const Message*))
{
    SendLocated(handler, logName, content, send, [this, handler](Message& record, const QJsonObject& object) {
        record.serverIds = DeleteIds(object, [this, handler](quint32 id) {
            QZ_LOG_FN(Fn(handler), LogLevel::Plain,
                      QStringLiteral("H52C %1 svcID = %2").arg(Fn("OnH5WBCLDelData")).arg(id));
        });
    });
}

void QZWhiteBoardWeb::H5WhiteboardDelData(QString content)
{
    SendDelete("H5WhiteboardDelData", "OnH5WBCLDelData", content, &IClassMgr::DelInfoWriteOnBoard);
}

void QZWhiteBoardWeb::H5ClassDelData(QString content)
{
    SendDelete("H5ClassDelData", "H5ClassDelData", content, &IClassMgr::DelClassData);
}

void QZWhiteBoardWeb::H5WhiteboardEditData(QString content)
{
    SendLocated("H5WhiteboardEditData", "OnH5WBCLEditData", content, &IClassMgr::EditInfoWriteOnBoard,
                [](EditInfoWriteOnBoard_C2S& record, const QJsonObject& object) {
                    record.items = EditEntries(object);
                });
}

void QZWhiteBoardWeb::H5ClassEditData(QString content)
{
    SendLocated(
        "H5ClassEditData", "H5ClassEditData", content, &IClassMgr::EditClassData,
        [](EditClassData_C2S& record, const QJsonObject& object) { record.items = EditEntries(object); });
}

void QZWhiteBoardWeb::H5WhiteboardClearData(QString content)
{
    SendLocated("H5WhiteboardClearData", "OnH5WBCLClearData", content, &IClassMgr::ClearInfoWriteOnBoard,
                kPlaceOnly);
}

void QZWhiteBoardWeb::H5ClassClearData(QString content)
{
    SendLocated("H5ClassClearData", "H5ClassClearData", content, &IClassMgr::ClearClassData, kPlaceOnly,
                "lpwsContent");
}

void QZWhiteBoardWeb::H5WhiteboardReqData(QString content)
{
    SendLocated("H5WhiteboardReqData", "OnH5WBCLReqData", content, &IClassMgr::GetInfoWriteOnBoard,
                ReadBeginId<GetInfoWriteOnBoard_C2S>);
}

void QZWhiteBoardWeb::H5ClassReqData(QString content)
{
    SendLocated("H5ClassReqData", "H5ClassReqData", content, &IClassMgr::GetClassData,
                ReadBeginId<GetClassData_C2S>);
}

// ------------------------------------- page, scroll, storage, notices, stars

void QZWhiteBoardWeb::H5GSetData(QString content)
{
    QJsonObject object;
    if (!ParseCall("H5GSetData", "OnH5GSetData", content, object)) {
        return;
    }
    const int operate = Int(object, "operate");
    if (operate < 0 || operate > 2) {
        return;
    }
    IClassMgr* mgr = ClassMgr();
    const auto classId = static_cast<int64_t>(course_->GetCourseKey());
    const QJsonArray data = ArrayOf(object, "data");
    if (operate == 1) {
        AddConsistentStorage_C2S record;
        record.classId = classId;
        for (const QJsonValue element : data) {
            KeyValue entry;
            entry.key = Wide(Str(element.toObject(), "key"));
            entry.value = Wide(Str(element.toObject(), "value"));
            record.items.push_back(entry);
        }
        if (mgr != nullptr) {
            mgr->AddConsistentStorage(&record);
        }
        return;
    }
    std::vector<std::wstring> keys;
    for (const QJsonValue element : data) {
        keys.push_back(Wide(Str(element.toObject(), "key")));
    }
    if (operate == 0) {
        GetConsistentStorage_C2S record;
        record.classId = classId;
        record.keys = keys;
        if (mgr != nullptr) {
            mgr->GetConsistentStorage(&record);
        }
    } else {
        DelConsistentStorage_C2S record;
        record.classId = classId;
        record.keys = keys;
        if (mgr != nullptr) {
            mgr->DelConsistentStorage(&record);
        }
    }
}

void QZWhiteBoardWeb::H5PageData(QString content)
{
    QJsonObject object;
    if (!ParseCall("H5PageData", "OnH5PageData", content, object)) {
        return;
    }
    SetBookCurrentPage_C2S record;
    record.classId = static_cast<int64_t>(course_->GetCourseKey());
    const qint32 bookId = Int(object, "textBookID");
    const qint32 bookType = Int(object, "textBookType");
    const qint32 page = Int(object, "curPage");
    record.textBookId = static_cast<int16_t>(bookId & 0xFFFF);
    record.textBookType = static_cast<int8_t>(bookType & 0xFF);
    record.page = static_cast<int16_t>(page & 0xFFFF);
    record.reserved = Wide(Str(object, "reserved"));
    OnPageKnown(page, true);
    ReportRealLogManager::GetInstance()->SetCourseBook(true, page, bookType);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->SetBookCurrentPage(&record);
    }
    Record(Step::PageTurnSent, content);
    StopSpeechActivity(1);
}

void QZWhiteBoardWeb::H5ScrollData(QString content)
{
    SendLocated("H5ScrollData", "OnH5ScrollData", content, &IClassMgr::SetBookScrollbarPos,
                [](SetBookScrollbarPos_C2S& record, const QJsonObject& object) {
                    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
                    record.horizontal = Wide(Str(data, "SXData"));
                    record.vertical = Wide(Str(data, "SYData"));
                });
}

void QZWhiteBoardWeb::H5NotifyData(QString content)
{
    QJsonObject object;
    if (!ParseCall("H5NotifyData", "OnH5NotifyData", content, object)) {
        return;
    }
    GeneralNotice_C2S record;
    record.classId = static_cast<int64_t>(course_->GetCourseKey());
    record.text = Wide(Text(object, "notifyData"));
    for (const QJsonValue element : ArrayOf(object, "targeUID")) {
        bool ok = false;
        const quint64 uid = element.toString().trimmed().toULongLong(&ok, 10);
        if (element.isString() && ok) {
            record.targetUserIds.push_back(static_cast<int64_t>(uid));
        }
    }
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->GeneralNotice(&record);
    }
}

// ----------------------------------------------------- class data to page

int QZWhiteBoardWeb::OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* data)
{
    const auto bookId = static_cast<quint16>(data->text_book_id_);
    const auto bookType = static_cast<quint8>(data->text_book_type_);
    const auto page = static_cast<quint16>(data->cur_page_);
    QZ_LOG_FN(Fn("OnSetBookCurrentPageNotify"), LogLevel::Plain,
              QStringLiteral("%1  text_book_id_ = %2 text_book_type_ = %3 cur_page_ = %4")
                  .arg(Fn("OnSetBookCurrentPage"))
                  .arg(bookId)
                  .arg(bookType)
                  .arg(page));
    Record(Step::ClassPageTurn,
           QStringLiteral("{\"text_book_id_\":%1, \"text_book_type_\":%2,\"cur_page_\":%3}")
               .arg(bookId)
               .arg(bookType)
               .arg(page));
    QJsonObject object;
    object[QStringLiteral("CID")] = Dec(static_cast<quint64>(data->classId));
    object[QStringLiteral("textBookID")] = Dec(bookId);
    object[QStringLiteral("textBookType")] = Dec(bookType);
    object[QStringLiteral("curPage")] = Dec(page);
    object[QStringLiteral("reserved")] = FromWide(data->reserved);
    OnPageKnown(page, false);
    CallJsImpl(QStringLiteral("pageData"), QJsonValue(object));
    // The turn clears what the page shows of the items written on it.
    return ForwardEntries(QStringLiteral("wbData"), "OnSetBookCurrentPageNotify",
                          static_cast<quint64>(data->classId), data->text_book_id_, data->text_book_type_,
                          data->cur_page_, 4, {});
}

int QZWhiteBoardWeb::OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C* data)
{
    QZ_LOG_FN(Fn("OnSetBookScrollbarPosNotify"), LogLevel::Plain, Fn("OnSetBookScrollbarPosNotify"));
    QJsonObject object =
        PageKeys(static_cast<quint64>(data->classId), data->textBookId, data->textBookType, data->page);
    QJsonObject position;
    position[QStringLiteral("SXData")] = FromWide(data->horizontal);
    position[QStringLiteral("SYData")] = FromWide(data->vertical);
    object[QStringLiteral("data")] = position;
    CallJsImpl(QStringLiteral("scrollData"), QJsonValue(object));
    return 0;
}

int QZWhiteBoardWeb::ForwardEntries(const QString& type, const char* callback, quint64 classId, int bookId,
                                    int bookType, int page, int operate,
                                    const std::vector<ServerGraphicInfo>& items)
{
    QZ_LOG_FN(Fn(callback), LogLevel::Plain, Fn(callback));
    QJsonObject object = PageKeys(classId, bookId, bookType, page);
    const auto op = static_cast<quint8>(operate);
    object[QStringLiteral("operate")] = Dec(op);
    if (op == 1 || op == 3 || op == 5) {
        QJsonArray entries;
        for (const ServerGraphicInfo& item : items) {
            entries.append(EntryObject(static_cast<quint32>(item.serverId), "ownerID",
                                       static_cast<quint64>(item.ownerId), item.value));
        }
        object[QStringLiteral("data")] = entries;
    } else if (op == 2) {
        QJsonArray ids;
        for (const ServerGraphicInfo& item : items) {
            ids.append(Dec(static_cast<quint32>(item.serverId)));
        }
        object[QStringLiteral("data")] = ids;
    } else if (op == 4) {
        object[QStringLiteral("data")] = QJsonArray();
    }
    CallJsImpl(type, QJsonValue(object));
    return 0;
}

int QZWhiteBoardWeb::ForwardBack(const QString& type, const char* callback, int result, quint64 classId,
                                 int bookId, int bookType, int page,
                                 const std::vector<ServerGraphicInfoEx>& items)
{
    QZ_LOG_FN(Fn(callback), LogLevel::Plain, QStringLiteral("%1  rsp = %2").arg(Fn(callback)).arg(result));
    if (result != 0) {
        return result;
    }
    QJsonObject object = PageKeys(classId, bookId, bookType, page);
    QJsonArray entries;
    for (const ServerGraphicInfoEx& item : items) {
        entries.append(EntryObject(static_cast<quint32>(item.serverId), "localID",
                                   static_cast<quint32>(item.localId), item.value));
    }
    object[QStringLiteral("data")] = entries;
    CallJsImpl(type, QJsonValue(object));
    return 0;
}

quint64 QZWhiteBoardWeb::ItemsWriter(int64_t sender) const
{
    // No sender: the class's own answer to this board's ask for the page's
    // items (each names its owner to the page), read as the board's own.
    return sender != 0 ? static_cast<quint64>(sender) : RuleMembers()->RuleSelfUid();
}

int QZWhiteBoardWeb::OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data)
{
    if (data == nullptr || !kPageItems.MayObey(RuleMembers(), ItemsWriter(data->senderId))) {
        return 0;
    }
    return ForwardEntries(QStringLiteral("wbData"), "OnWhiteboardDataNotify",
                          static_cast<quint64>(data->classId), data->textBookId, data->textBookType,
                          data->page, data->operate, data->items);
}

int QZWhiteBoardWeb::OnClassDataNotify(const ClassDataNotify_S2C* data)
{
    if (data == nullptr || !kPageItems.MayObey(RuleMembers(), ItemsWriter(data->senderId))) {
        return 0;
    }
    return ForwardEntries(QStringLiteral("clData"), "OnClassDataNotify", static_cast<quint64>(data->classId),
                          data->textBookId, data->textBookType, data->page, data->operate, data->items);
}

int QZWhiteBoardWeb::OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C* data)
{
    return ForwardBack(QStringLiteral("wbBackData"), "OnAddInfoWriteOnBoard", data->result,
                       static_cast<quint64>(data->classId), data->textBookId, data->textBookType, data->page,
                       data->items);
}

int QZWhiteBoardWeb::OnAddClassData(const AddClassData_S2C* data)
{
    return ForwardBack(QStringLiteral("clBackData"), "OnAddClassData", data->result,
                       static_cast<quint64>(data->classId), data->textBookId, data->textBookType, data->page,
                       data->items);
}

int QZWhiteBoardWeb::OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data)
{
    QZ_LOG_FN(Fn("OnConsistentStorageNotify"), LogLevel::Plain, Fn("OnConsistentStorageNotify"));
    QJsonObject object;
    object[QStringLiteral("CID")] = Dec(static_cast<quint64>(data->classId));
    object[QStringLiteral("operate")] = Dec(static_cast<quint8>(data->operate));
    QJsonArray entries;
    for (const KeyValueEx& item : data->items) {
        if (!kPageStorage.MayPassToPage(RuleMembers(), classrules::ClassData::Storage, FromWide(item.key),
                                        static_cast<quint64>(item.ownerId))) {
            continue;
        }
        QJsonObject entry;
        entry[QStringLiteral("key")] = FromWide(item.key);
        QJsonObject value;
        if (PageValue(item.value, value)) {
            entry[QStringLiteral("value")] = value;
        } else {
            entry[QStringLiteral("value")] = FromWide(item.value);
        }
        entry[QStringLiteral("ownerUID")] = Dec(static_cast<quint64>(item.ownerId));
        entries.append(entry);
    }
    if (entries.isEmpty() && !data->items.empty()) {
        return 0;
    }
    object[QStringLiteral("data")] = entries;
    CallJsImpl(QStringLiteral("gSetData"), QJsonValue(object));
    return 0;
}

// --------------------------------------------------------------- load end

void QZWhiteBoardWeb::StoreBookData()
{
    if (course_ == nullptr) {
        return;
    }
    AddConsistentStorage_C2S record;
    record.classId = static_cast<int64_t>(course_->GetCourseKey());
    KeyValue entry;
    entry.key = classrules::KeyText(classrules::ClassKey::H5BookData).toStdWString();
    QJsonObject value;
    value[QStringLiteral("bookid")] = Dec(static_cast<quint64>(course_->GetCourseId()));
    entry.value = Wide(Indented(value));
    record.items.push_back(entry);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->AddConsistentStorage(&record);
    }
}

void QZWhiteBoardWeb::SendStartupMessages(QMap<QString, QString>& table)
{
    const QString fn = Fn("OnLoadEnd");
    QString courseText;
    draw_adapter_.BuildBoardCourseJson(true, courseText);
    SendAtOnce(QStringLiteral("course"), courseText);
    table[QStringLiteral("course")] = courseText;
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++ SetH5 Lesson info = %1").arg(courseText));

    QString userText;
    draw_adapter_.BuildBoardUserJson(userText);
    userText = NoLineBreaks(userText);
    SendAtOnce(QStringLiteral("user"), userText);
    table[QStringLiteral("user")] = userText;
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++ SetH5 User info = %1").arg(userText));

    const QString courseAll =
        course_ != nullptr ? NoLineBreaks(course_->GetStringValue(COURSE_KEY_COURSE_JSON)) : QString();
    SendAtOnce(QStringLiteral("courseAll"), courseAll);
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++ SetH5 course all = %1").arg(courseAll));
    table[QStringLiteral("courseAll")] = courseAll;

    if (user_ != nullptr) {
        const QString userAll = NoLineBreaks(user_->GetUserInfoJson());
        SendAtOnce(QStringLiteral("userAll"), userAll);
        table[QStringLiteral("userAll")] = userAll;
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++ SetH5 user all = %1").arg(userAll));
    }

    QJsonObject h5Course;
    h5Course[QStringLiteral("countNum")] = page_count_text_;
    h5Course[QStringLiteral("headUrl")] = QString::fromStdString(Tools::Encode(source_url_.toLocal8Bit()));
    h5Course[QStringLiteral("urlControl")] = QString::fromStdString(Tools::Encode(page_url_.toLocal8Bit()));
    const QString urlText = Indented(QJsonObject{{QStringLiteral("h5Course"), h5Course}});
    SendAtOnce(QStringLiteral("url"), urlText);
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++ SetH5 url  = %1").arg(urlText));
    table[QStringLiteral("url")] = urlText;

    QString webLog;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/EnableWebLog"), QStringLiteral("0"), webLog);
    QJsonObject boardSet;
    if (webLog.toInt() != 0) {
        boardSet[QStringLiteral("PlugLog")] = QStringLiteral("true");
    }
    const QString boardSetText = Indented(boardSet);
    SendAtOnce(QStringLiteral("boardSet"), boardSetText);
    table[QStringLiteral("boardSet")] = boardSetText;
}

bool QZWhiteBoardWeb::IsErrorAnswer(bool bMain, int status)
{
    return bMain && status >= 400;
}

void QZWhiteBoardWeb::OnLoadEnd(QString strUrl, bool bMain, int status)
{
    if (!bMain) {
        return;
    }
    if (IsErrorAnswer(bMain, status)) {
        // The server's error page is no courseware: the load failed, and
        // nothing of the class goes into that page.
        slotLoadError(strUrl, bMain, status);
        return;
    }
    const QString fn = Fn("OnLoadEnd");
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("+++  OnLoadEnd ---"));
    SendAtOnce(QStringLiteral("appointMemberList"), m_strAppointMemberList);
    GetCourseSource(page_url_, source_url_, page_count_text_);
    BeforeStartupMessages();
    StoreBookData();
    // From here on new messages go straight to the page; the held ones
    // follow the start-up messages.
    page_ready_ = true;
    QMap<QString, QString> table;
    SendStartupMessages(table);
    PageReadyReplay();
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify(
        true, QString());
    AfterLoadedNotice();
    table[QStringLiteral("appointMemberList")] = m_strAppointMemberList;
    QString bookType = course_ != nullptr ? course_->GetBookType() : QString();
    if (bookType.isEmpty()) {
        bookType = QStringLiteral("1");
    }
    SendCourseInfo(bookType.toLocal8Bit().constData(), table);
    AfterLoadEnd(status);
}

// ------------------------------------------------------------- members

bool QZWhiteBoardWeb::MemberChange(const QString& state, const QString& type, const QString& list)
{
    QJsonObject object;
    object[QStringLiteral("type")] = type;
    object[QStringLiteral("state")] = state;
    QJsonArray members;
    if (JsonHelper::ParseJson(list.toUtf8(), members) && jsontext::Parse(list.toUtf8()).isArray()) {
        object[QStringLiteral("data")] = members;
    } else {
        object[QStringLiteral("data")] = QStringLiteral("[]");
    }
    const QString text = Indented(object);
    if (page_ready_) {
        CallJsImpl(QStringLiteral("memberChange"), text);
    } else {
        SendOrHold(QStringLiteral("memberChange"), text);
    }
    return true;
}

void QZWhiteBoardWeb::SendAppointMemberList(const QString& list)
{
    if (m_bMemberListSent) {
        return;
    }
    m_bMemberListSent = true;
    m_strAppointMemberList = NoLineBreaks(list);
    SendOrHold(QStringLiteral("appointMemberList"), m_strAppointMemberList);
}

void QZWhiteBoardWeb::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    QZWhiteBoardBase::OnTeacherEnterRoom(lpTeacher);
    UpdateAppointMemberList();
    QString description;
    if (DescribeUser(lpTeacher, description)) {
        MemberChange(QStringLiteral("enter"), QStringLiteral("tea"), description);
    }
    if (!lpTeacher.isNull() && roles::IsTeachingRole(lpTeacher->GetRole())) {
        SendOtherEnter(QStringLiteral("tea"));
    }
}

void QZWhiteBoardWeb::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    QString description;
    if (DescribeUser(lpTeacher, description)) {
        MemberChange(QStringLiteral("out"), QStringLiteral("tea"), description);
    }
}

void QZWhiteBoardWeb::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> member)
{
    if (member.isNull()) {
        return;
    }
    QString description;
    if (DescribeUserForStyle(member, description, class_ui_style_)) {
        MemberChange(QStringLiteral("out"), QStringLiteral("stu"), description);
    }
}

// ------------------------------------------------------------- speech

void QZWhiteBoardWeb::OnSpeechGradingResult(int, QString strMessage)
{
    QZ_LOG_FN(Fn("OnSpeechGradingResult"), LogLevel::Plain,
              QStringLiteral("[%1][%2] %3").arg(Fn("OnSpeechGradingResult")).arg(__LINE__).arg(strMessage));
    const QJsonDocument doc = jsontext::Parse(strMessage.toUtf8());
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        QString cbtype;
        if (!JsonHelper::GetValue(object, QStringLiteral("cbtype"), cbtype)) {
            cbtype.clear();
        }
        qint32 code = -1;
        if (!JsonHelper::GetValue(object, QStringLiteral("code"), code)) {
            code = -1;
        }
        if (code != 0) {
            grading_busy_ = false;
        }
        if (cbtype == QLatin1String("speechresult")) {
            grading_busy_ = false;
            QString wavFile;
            if (!JsonHelper::GetValue(object, QStringLiteral("wavfile"), wavFile)) {
                wavFile.clear();
            }
            OnRecordingGraded(wavFile, strMessage);
        }
        if (!grading_busy_) {
            StopGradingTimer();
        }
    }
    CallJs(QStringLiteral("cpp2js_onspeechgraded"), strMessage);
    Record(Step::SpeechGraded, strMessage);
}

void QZWhiteBoardWeb::OnPlayAudioFileResult(int, QString strMessage)
{
    QZ_LOG_FN(Fn("OnPlayAudioFileResult"), LogLevel::Plain,
              QStringLiteral("%1[%2] %3").arg(Fn("OnPlayAudioFileResult")).arg(__LINE__).arg(strMessage));
    if (jsontext::Parse(strMessage.toUtf8()).isObject()) {
        audio_idle_ = true;
    }
    CallJs(QStringLiteral("cpp2js_onplayaudioresult"), strMessage);
}
