/*
 * Translates between the board page's JSON and the packed little-endian records exchanged in
 * class, and builds the course, user and host descriptions for the page. GetH5JsonData turns
 * received records into page messages; GetOldWBData turns page messages into records to send. Both
 * directions share m_seqNo, the last drawing number, and m_history, which pairs drawing numbers
 * with their times so that undos and changes can refer to earlier drawings. Clearing the board or
 * changing the page empties that history. SetInfo must run first, because the descriptions depend
 * on the user, course and elapsed time it stores.
 */
#include "CWBDrawAdapter.h"

#include "WBHelpers.h"
#include "WBRoles.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "imora/ClassChatRecords.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "records/IServiceCourseMgr.h"
#include "roles/ClassRoles.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using wbhelpers::Indented;

namespace {

// Drawing kinds of the packed records.
enum DrawKind : quint8
{
    KindPen = 4,
    KindRect = 1,
    KindText = 5,
    KindEraser = 6,
    KindLastShape = 6, // above: the page's own JSON passed through
};

// The page's drawing types.
enum PageDrawType : int
{
    PagePen = 0,
    PageUndoLast = 1,
    PageRect = 2,
    PageClear = 2,
    PageEraser = 3,
    PageText = 4,
    PageUndoOne = 11,
};

enum Operation : qint8
{
    OpAdd = 1,
    OpUndo = 2,
    OpChange = 3,
    OpClear = 4,
};

constexpr int kHeaderBytes = 20;
// Record layout by byte offset: kind 0, number 1, time 3, canvas width 11 and height 13, size 15,
// colour 16, then left, top, right and bottom from 20 to 27. ReadShape and PackShape must agree on
// it.
constexpr int kRectBytes = 28;      // header and rectangle
// The pen and eraser point count takes four bytes at 28, so points start at 32; the text length
// takes two, so text starts at 30.
constexpr int kPointsAt = 32;       // pen and eraser points
constexpr int kTextAt = 30;         // text units
// Red sits in the lowest byte and blue in the third. In 0xFF7800 the low byte 00 is red, 78 green
// and FF blue, which the page writes as #0078FF.
constexpr quint32 kRed = 0xFF;      // #FF0000
constexpr quint32 kBlue = 0xFF7800; // #0078FF

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A missing key gives the starting value 0, as long as JsonHelper leaves the value alone on
// failure.
qint32 IntOf(const QJsonObject& object, const QString& key)
{
    qint32 value = 0;
    JsonHelper::GetValue(object, key, value);
    return value;
}

// Bounds-checked little-endian reads of one received byte array.
class Reader
{
public:
    // Keeps a reference to the bytes, so the array must outlive the reader.
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int size() const { return static_cast<int>(m_bytes.size()); }
    // The read methods don't check the offset themselves; callers have to ask here first for the
    // whole range they are about to read.
    bool has(int offset, int length) const { return offset >= 0 && length >= 0 && offset + length <= size(); }
    quint8 u8(int offset) const { return m_bytes[static_cast<size_t>(offset)]; }
    quint16 u16(int offset) const { return static_cast<quint16>(u8(offset) | (u8(offset + 1) << 8)); }
    // Coordinates may be negative: the bytes FE FF form 0xFFFE, which reads as -2.
    qint16 s16(int offset) const { return static_cast<qint16>(u16(offset)); }
    quint32 u32(int offset) const
    {
        return static_cast<quint32>(u16(offset)) | (static_cast<quint32>(u16(offset + 2)) << 16);
    }
    quint64 u64(int offset) const
    {
        return static_cast<quint64>(u32(offset)) | (static_cast<quint64>(u32(offset + 4)) << 32);
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

// Appends fields in call order with the low byte first, mirroring Reader. The order of the calls
// is therefore the record layout.
class Writer
{
public:
    void u8(quint8 v) { m_bytes.push_back(v); }
    void u16(quint16 v)
    {
        u8(static_cast<quint8>(v & 0xFF));
        u8(static_cast<quint8>(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(static_cast<quint16>(v & 0xFFFF));
        u16(static_cast<quint16>(v >> 16));
    }
    void u64(quint64 v)
    {
        u32(static_cast<quint32>(v & 0xFFFFFFFFu));
        u32(static_cast<quint32>(v >> 32));
    }
    void units(const QString& text)
    {
        for (QChar c : text) {
            u16(c.unicode());
        }
    }
    // Moves the bytes out, so it is the last call made on a writer.
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// An empty result means a colour other than the two known ones; ReadShape then leaves pencil_color
// out.
QString ColourText(quint32 colour)
{
    if (colour == kRed) {
        return QStringLiteral("#FF0000");
    }
    if (colour == kBlue) {
        return QStringLiteral("#0078FF");
    }
    return QString();
}

// The carried page text of a pass-through record; false when it runs past
// the bytes.
bool ReadPassThrough(const Reader& in, QString& out)
{
    if (!in.has(1, 2)) {
        return false;
    }
    // The length counts UTF-16 units, not bytes: 4 units need bytes 3 to 10. The closing zero unit
    // that PackShape adds isn't needed for reading and isn't checked.
    const int units = in.u16(1);
    if (!in.has(3, units * 2)) {
        return false;
    }
    out.clear();
    out.reserve(units);
    for (int i = 0; i < units; ++i) {
        out.append(QChar(in.u16(3 + 2 * i)));
    }
    return true;
}

// The page form of one drawing of kind 0 to 6; false when the bytes are
// shorter than the kind's layout.
bool ReadShape(const Reader& in, bool withId, QJsonObject& out)
{
    // This one check covers the fixed fields up to byte 27; the parts that vary in length are
    // checked separately below.
    if (!in.has(0, kRectBytes)) {
        return false;
    }
    const quint8 kind = in.u8(0);
    const qint16 width = in.s16(11);
    const qint16 height = in.s16(13);
    const quint8 size = in.u8(15);
    const quint32 colour = in.u32(16);
    const qint16 left = in.s16(20);
    const qint16 top = in.s16(22);
    const qint16 right = in.s16(24);
    const qint16 bottom = in.s16(26);

    QJsonObject special;
    special[QStringLiteral("canvasHeight")] = height;
    special[QStringLiteral("canvasWidth")] = width;
    // Both edges belong to the drawing, hence the plus one: left 10 and right 109 give a width of
    // 100.
    special[QStringLiteral("child_div_H")] = bottom - top + 1;
    special[QStringLiteral("child_div_W")] = right - left + 1;
    special[QStringLiteral("margin_left")] = left;
    special[QStringLiteral("margin_top")] = top;
    const QString colourText = ColourText(colour);
    // For text, colour and size go into the font object further down instead of the pencil fields.
    if (kind != KindText) {
        if (!colourText.isEmpty()) {
            special[QStringLiteral("pencil_color")] = colourText;
        }
        special[QStringLiteral("pencil_size")] = size;
    }
    if (kind == KindPen || kind == KindEraser) {
        if (!in.has(kRectBytes, 4)) {
            return false;
        }
        const quint32 count = in.u32(kRectBytes);
        // The count is compared with the byte size before it is cast and multiplied, because a
        // damaged value such as 0x40000001 would overflow when multiplied by 4.
        if (count > static_cast<quint32>(in.size()) || !in.has(kPointsAt, static_cast<int>(count) * 4)) {
            return false;
        }
        QJsonArray points;
        // Runs from the last stored point to the first, so stored points A, B, C enter the array
        // as C, B, A.
        for (int i = static_cast<int>(count) - 1; i >= 0; --i) {
            QJsonObject point;
            point[QStringLiteral("x")] = in.s16(kPointsAt + 4 * i);
            point[QStringLiteral("y")] = in.s16(kPointsAt + 4 * i + 2);
            points.append(point);
        }
        special[QStringLiteral("point")] = points;
    }
    if (kind == KindText) {
        if (!in.has(kRectBytes, 2)) {
            return false;
        }
        const int units = in.u16(kRectBytes);
        if (!in.has(kTextAt, units * 2)) {
            return false;
        }
        QString text;
        for (int i = 0; i < units; ++i) {
            const quint16 unit = in.u16(kTextAt + 2 * i);
            // A zero unit ends the text even when the stated length goes on.
            if (unit == 0) {
                break;
            }
            text.append(QChar(unit));
        }
        // The text is turned into UTF-8 and encoded by Tools; ReadPageDrawing undoes this with
        // Tools::Decode for texts coming from the page.
        special[QStringLiteral("str_text")] = QString::fromStdString(Tools::Encode(text.toUtf8()));
        QJsonObject font;
        font[QStringLiteral("font_color")] = colourText;
        font[QStringLiteral("font_size")] = size;
        font[QStringLiteral("font_style")] = QStringLiteral("SimSun");
        special[QStringLiteral("font")] = font;
    }
    if (kind == KindRect) {
        QJsonArray points;
        // A rectangle stores no point list, so its two corners are rebuilt from the edges.
        points.append(QJsonObject{{QStringLiteral("x"), left}, {QStringLiteral("y"), top}});
        points.append(QJsonObject{{QStringLiteral("x"), right}, {QStringLiteral("y"), bottom}});
        special[QStringLiteral("point")] = points;
        out[QStringLiteral("drawingType")] = PageRect;
    } else if (kind == KindPen) {
        out[QStringLiteral("drawingType")] = PagePen;
    } else if (kind == KindText) {
        out[QStringLiteral("drawingType")] = PageText;
    } else if (kind == KindEraser) {
        out[QStringLiteral("drawingType")] = PageEraser;
    }
    out[QStringLiteral("specialValue")] = special;
    out[QStringLiteral("handleType")] = 0;
    // Added drawings carry the id -1 and get their number as seq from GetH5JsonData. Changed
    // drawings go without this field.
    if (withId) {
        out[QStringLiteral("id")] = -1;
    }
    return true;
}

// What GetOldWBData reads from a page drawing.
struct PageDrawing
{
    qint32 handleType = 0;
    qint32 drawingType = 0;
    qint32 targetDrawingType = 0;
    qint32 id = 0;
    qint32 targetId = 0;
    QString colour;
    qint32 penSize = 0;
    qint32 fontSize = 0;
    qint32 canvasWidth = 0;
    qint32 canvasHeight = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 left = 0;
    qint32 top = 0;
    QList<QPair<qint32, qint32>> points;
    QString text;
};

// The packed record of one drawing; false for the page's kinds that have no
// record layout.
bool PackShape(int pageType, int kindForPassThrough, quint16 seq, quint32 timeSec, const PageDrawing& d,
               int sizeByte, const QString& wholeText, std::vector<uint8_t>& out)
{
    Writer w;
    // Page types above 6 have no layout here, so the page's whole JSON travels as text behind a
    // kind byte and a length. Receivers recognise such a record by its first byte being above 6.
    if (pageType > KindLastShape) {
        // The length field has 16 bits, so longer text is cut to 65535 units to keep the length
        // and the content in step.
        const QString text = wholeText.left(0xFFFF);
        w.u8(static_cast<quint8>(kindForPassThrough));
        w.u16(static_cast<quint16>(text.size()));
        w.units(text);
        w.u16(0);
        out = w.take();
        return true;
    }
    quint8 kind = 0;
    switch (pageType) {
    case PagePen:
        kind = KindPen;
        break;
    case PageEraser:
        kind = KindEraser;
        break;
    case PageRect:
        kind = KindRect;
        break;
    case PageText:
        kind = KindText;
        break;
    // Page types 1, 5 and 6 end up here: they are too low to pass through and have no layout.
    default:
        return false;
    }
    w.u8(kind);
    w.u16(seq);
    w.u64(timeSec);
    w.u16(static_cast<quint16>(d.canvasWidth));
    w.u16(static_cast<quint16>(d.canvasHeight));
    w.u8(static_cast<quint8>(sizeByte));
    // Just the exact text #FF0000 gives red; another or an empty colour is stored as blue.
    w.u32(d.colour == QLatin1String("#FF0000") ? kRed : kBlue);
    if (kind == KindRect) {
        // value() gives the pair (0, 0) for a missing point, so a rectangle with fewer than two
        // points still makes a full 28-byte record.
        const QPair<qint32, qint32> first = d.points.value(0);
        const QPair<qint32, qint32> second = d.points.value(1);
        w.u16(static_cast<quint16>(first.first));
        w.u16(static_cast<quint16>(first.second));
        w.u16(static_cast<quint16>(second.first));
        w.u16(static_cast<quint16>(second.second));
        out = w.take();
        return true;
    }
    w.u16(static_cast<quint16>(d.left));
    w.u16(static_cast<quint16>(d.top));
    w.u16(static_cast<quint16>(d.left + d.width));
    w.u16(static_cast<quint16>(d.top + d.height));
    if (kind == KindText) {
        const QString text = d.text.left(0xFFFF);
        // Length, units and a closing zero: the text "ab" makes a record of 30 + 4 + 2 = 36 bytes.
        w.u16(static_cast<quint16>(text.size()));
        w.units(text);
        w.u16(0);
    } else {
        // The count takes four bytes and a point four more, so three points make a record of 32 +
        // 12 = 44 bytes.
        w.u32(static_cast<quint32>(d.points.size()));
        for (const auto& point : d.points) {
            w.u16(static_cast<quint16>(point.first));
            w.u16(static_cast<quint16>(point.second));
        }
    }
    out = w.take();
    return true;
}

// Reads a page message into d. The specialValue key has to be present, but its value needn't be an
// object: an undo or clear without details succeeds with the fields read up to then.
bool ReadPageDrawing(const QString& text, PageDrawing& d)
{
    QJsonObject page;
    if (!JsonHelper::ParseJson(text.toLocal8Bit(), page) || page.isEmpty()) {
        return false;
    }
    d.handleType = IntOf(page, QStringLiteral("handleType"));
    d.drawingType = IntOf(page, QStringLiteral("drawingType"));
    d.targetDrawingType = IntOf(page, QStringLiteral("target_drawingType"));
    d.id = IntOf(page, QStringLiteral("id"));
    if (!page.contains(QStringLiteral("specialValue"))) {
        return false;
    }
    const QJsonValue specialValue = page.value(QStringLiteral("specialValue"));
    if (!specialValue.isObject()) {
        return true;
    }
    const QJsonObject special = specialValue.toObject();
    d.targetId = IntOf(special, QStringLiteral("target_id"));
    JsonHelper::GetValue(special, QStringLiteral("pencil_color"), d.colour);
    d.penSize = IntOf(special, QStringLiteral("pencil_size"));
    d.canvasWidth = IntOf(special, QStringLiteral("canvasWidth"));
    d.canvasHeight = IntOf(special, QStringLiteral("canvasHeight"));
    d.width = IntOf(special, QStringLiteral("child_div_W"));
    d.height = IntOf(special, QStringLiteral("child_div_H"));
    d.left = IntOf(special, QStringLiteral("margin_left"));
    d.top = IntOf(special, QStringLiteral("margin_top"));
    const QJsonArray points = special.value(QStringLiteral("point")).toArray();
    for (const QJsonValue& value : points) {
        const QJsonObject point = value.toObject();
        d.points.append({IntOf(point, QStringLiteral("x")), IntOf(point, QStringLiteral("y"))});
    }
    // A change names the kind of its drawing in target_drawingType, so either field can mark a
    // text.
    if (d.drawingType == PageText || d.targetDrawingType == PageText) {
        QString encoded;
        JsonHelper::GetValue(special, QStringLiteral("str_text"), encoded);
        const std::string bytes = Tools::Decode(encoded.toStdString());
        d.text = QString::fromUtf8(bytes.c_str()); // up to the first zero byte
        if (special.contains(QStringLiteral("font"))) {
            const QJsonObject font = special.value(QStringLiteral("font")).toObject();
            d.fontSize = IntOf(font, QStringLiteral("font_size"));
            JsonHelper::GetValue(font, QStringLiteral("font_color"), d.colour);
        }
    }
    return true;
}

} // namespace

CWBDrawAdapter::CWBDrawAdapter() = default;

// The timer starts together with the stored elapsed time, because startedTime is the sum of the
// two. The user, course and manager are kept as plain pointers and must stay valid while the
// adapter uses them.
void CWBDrawAdapter::SetInfo(IQZUser* user, IQZCourse* course, IServiceCourseMgr* courseMgr, qint64 elapsedMs)
{
    m_user = user;
    m_course = course;
    m_courseMgr = courseMgr;
    m_elapsedAtSetupMs = elapsedMs;
    m_teacher = roles::IsTeachingRole(CourseRoleOf(course, user));
    m_sinceSetup.start();
}

// A clock function, when set, replaces the system time for the drawings and pointer positions
// being sent.
qint64 CWBDrawAdapter::NowSeconds() const
{
    return m_clock != nullptr ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

// A history entry holds the time in its upper 32 bits and the number in its lower 32: time 1000
// with number 7 is (1000 << 32) | 7. The search starts at the oldest entry, so that one wins if a
// number occurs twice; an unknown number gives 0.
quint32 CWBDrawAdapter::HistoryTimeOf(quint32 seq) const
{
    for (quint64 entry : m_history) {
        if (static_cast<quint32>(entry & 0xFFFFFFFFu) == seq) {
            return static_cast<quint32>(entry >> 32);
        }
    }
    return 0;
}

bool CWBDrawAdapter::BuildBoardCourseJson(bool withTextType, QString& out) const
{
    if (m_course == nullptr) {
        return false;
    }
    const int style = m_course->GetCourseStyle();
    // The courseware size counts just for material type "tea" and within 1 to 3; otherwise the
    // material type stays 0.
    int materialType = 0;
    if (m_course->GetStringValue(COURSE_KEY_MATERIAL_TYPE) == QLatin1String("tea")) {
        const int size = m_course->GetIntValue(COURSE_KEY_COURSEWARE_SIZE);
        if (size >= 1 && size <= 3) {
            materialType = size;
        }
    }
    QJsonObject course;
    course[QStringLiteral("device")] = QStringLiteral("win");
    course[QStringLiteral("brand")] = QString();
    course[QStringLiteral("machineType")] = QString();
    course[QStringLiteral("appVersion")] = QStringLiteral("5.2.0.16");
    course[QStringLiteral("coursestyle")] = style;
    course[QStringLiteral("courseId")] = QString::number(m_course->GetCourseKey());
    const int role = CourseRoleOf(m_course, m_user);
    // With the runtime flag set, anyone but a student is presented to the page as role 1, and
    // real_role marks the difference.
    if (m_course->GetRuntimeFlag() && !(roles::IsStudentRole(role))) {
        course[QStringLiteral("courserole")] = 1;
        course[QStringLiteral("real_role")] = QStringLiteral("cc");
    } else {
        course[QStringLiteral("courserole")] = role;
    }
    course[QStringLiteral("metrialtype")] = materialType;
    course[QStringLiteral("isAITraining")] = m_course->GetCourseTypeEx() == 12 ? 1 : 0;
    // The value 2 for the PDF page setting turns page changes off; other values leave them on.
    course[QStringLiteral("CanTurnPage")] = m_course->GetIntValue(COURSE_KEY_PDF_PAGE) == 2 ? 0 : 1;
    if (withTextType) {
        course[QStringLiteral("textType")] = 2;
    }
    course[QStringLiteral("subcoursetype")] = QString::number(static_cast<int>(m_course->GetSubCourseType()));
    // Adds in unsigned 32 bits, where wrapping is defined, and turns the sum back into a signed
    // number. A setup 3000 ms before the start, read 1000 ms later, still gives -2000. An
    // unstarted timer counts as 0.
    const quint32 started = static_cast<quint32>(m_elapsedAtSetupMs & 0xFFFFFFFF) +
                            static_cast<quint32>(m_sinceSetup.isValid() ? m_sinceSetup.elapsed() : 0);
    course[QStringLiteral("startedTime")] = static_cast<qint32>(started);
    course[QStringLiteral("support1v1h5star")] = QStringLiteral("1");
    if (style == 0) {
        course[QStringLiteral("supporth5audioperation")] = 3;
    } else {
        course[QStringLiteral("supporth5speechgrading")] = QStringLiteral("1");
    }
    out = Indented(course);
    return true;
}

// Without a user or course this still reports true and leaves out as it was, so the result alone
// doesn't show that a description was written.
bool CWBDrawAdapter::BuildBoardUserJson(QString& out) const
{
    if (m_user == nullptr || m_course == nullptr) {
        return true;
    }
    QJsonObject user;
    user[QStringLiteral("userid")] = static_cast<qint64>(m_user->GetRelId());
    user[QStringLiteral("uid")] = QString::number(m_user->GetUID());
    user[QStringLiteral("userName")] = m_user->GetNickName();
    user[QStringLiteral("userSex")] = m_user->GetSex();
    user[QStringLiteral("usertype")] = m_user->GetUserType();
    int userRole = m_user->GetRoleStyle();
    // The same replacement by role 1 as in the course description, but skipped for H5 classrooms,
    // where the user's own role is sent.
    if (m_course->GetRuntimeFlag() && !m_course->IsH5ClassRoom()) {
        const int role = CourseRoleOf(m_course, m_user);
        if (!(roles::IsStudentRole(role))) {
            userRole = 1;
        }
    }
    user[QStringLiteral("userrole")] = userRole;
    user[QStringLiteral("usergroup")] = m_user->GetOccup();
    out = Indented(user);
    return true;
}

// Fails without a main host or course manager, in which case out isn't written. The teen and
// teacher arguments select the tool set, while the tip setting uses the role stored by SetInfo.
bool CWBDrawAdapter::BuildBoardHostJson(int textType, bool teen, bool teacher, QString& out) const
{
    QString mainHost;
    const QString defaultHost = ConfigManager::GetInstance()->GetHostName(EHostNameType(0));
    IniManager::GetSubConfigIniValue(QStringLiteral("MainHostName"), defaultHost, mainHost);
    if (mainHost.isEmpty()) {
        return false;
    }
    QJsonObject host;
    host[QStringLiteral("mainhost")] = mainHost;
    QString versionType;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/NewWbType"), QStringLiteral("2"), versionType);
    // A setting that isn't a number becomes 0; the default "2" becomes 2.
    host[QStringLiteral("versionType")] = versionType.toInt();
    host[QStringLiteral("showtype")] = teen ? QStringLiteral("teen") : QStringLiteral("normal");
    // The page's own texts (its tooltips) follow the interface language.
    host[QStringLiteral("language")] =
        ConfigManager::GetInstance()->IsEnglishLang() ? QStringLiteral("en") : QStringLiteral("cn");
    if (m_courseMgr == nullptr) {
        return false;
    }
    // Until the tool set is loaded, toolsconf is left out entirely, so the page isn't sent a list
    // of unset tools.
    if (m_courseMgr->IsToolSetLoaded()) {
        ToolSet tools;
        m_courseMgr->GetToolSet(teen, teacher, tools);
        QJsonObject conf;
        conf[QStringLiteral("pen")] = tools.pen;
        conf[QStringLiteral("signpen")] = tools.sginpan;
        conf[QStringLiteral("rec")] = tools.rectangle;
        conf[QStringLiteral("rub")] = tools.eraser;
        conf[QStringLiteral("text")] = tools.word;
        conf[QStringLiteral("draft")] = tools.draft;
        conf[QStringLiteral("back")] = tools.undo;
        conf[QStringLiteral("clear")] = tools.clear;
        conf[QStringLiteral("newrub")] = tools.neweraser;
        // The move tool changes drawings as the new eraser does (the board's
        // new tool version); the tool set has no entry of its own for it.
        conf[QStringLiteral("move")] = tools.neweraser;
        host[QStringLiteral("toolsconf")] = conf;
    }
    if (m_course != nullptr) {
        bool fixData = false;
        // Only teachers in courses of style 0 can get fixdata. It is true when there is no ini
        // file or no entry for this course, and false once the entry holds something other than
        // "1".
        if (m_teacher && m_course->GetCourseStyle() == 0) {
            QString h5Path;
            IniManager::GetInstance()->GetH5ConfigIniPath(h5Path);
            if (!h5Path.isEmpty() && QFile::exists(h5Path)) {
                QString tip;
                IniManager::GetH5ConfigIniValue(QStringLiteral("/Tips/%1").arg(m_course->GetId()),
                                                QStringLiteral("1"), tip);
                fixData = tip == QLatin1String("1");
            } else {
                fixData = true;
            }
        }
        host[QStringLiteral("tipdata")] = QJsonObject{{QStringLiteral("fixdata"), fixData}};
    }
    host[QStringLiteral("textType")] = textType;
    out = Indented(host);
    // A \u escape written literally into a value reaches the page as an escape.
    out.replace(QStringLiteral("\\\\u"), QStringLiteral("\\u"));
    return true;
}

// Appends page messages to out without clearing it. Clear, undo and change give at most one
// message; other operations are treated as added drawings, one message per usable item.
bool CWBDrawAdapter::GetH5JsonData(const ClassPrelectBoardData& data, QStringList& out)
{
    switch (data.operation) {
    case OpClear: {
        const QString message = Compact(
            QJsonObject{{QStringLiteral("handleType"), 1}, {QStringLiteral("drawingType"), PageClear}});
        out.append(message);
        m_history.clear();
        QZ_LOG(LogLevel::Plain, QStringLiteral("receive clear message %1").arg(message));
        return true;
    }
    case OpUndo: {
        if (data.items.empty()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("undo without items dropped"));
            return false;
        }
        const ClassPrelectBoardData::BoardItem& item = data.items.front();
        QJsonObject message;
        // An item without bytes means undoing the last drawing. Otherwise its first byte is the
        // kind of the drawing to undo and secondWord its number, as GetOldWBData packs them.
        if (item.data.empty()) {
            message[QStringLiteral("handleType")] = 1;
            message[QStringLiteral("drawingType")] = PageUndoLast;
        } else if (data.value == PageUndoOne) {
            message[QStringLiteral("handleType")] = 1;
            message[QStringLiteral("drawingType")] = PageUndoOne;
            message[QStringLiteral("target_drawingType")] = item.data.front();
            message[QStringLiteral("specialValue")] =
                QJsonObject{{QStringLiteral("target_id"), item.secondWord}};
        }
        out.append(Compact(message));
        if (!m_history.isEmpty()) {
            m_history.removeLast();
        }
        return true;
    }
    case OpChange: {
        if (data.items.empty() || data.items.front().data.empty()) {
            return false;
        }
        const Reader in(data.items.front().data);
        if (in.u8(0) > KindLastShape) {
            QString text;
            if (!ReadPassThrough(in, text)) {
                QZ_LOG(LogLevel::Warning,
                       QStringLiteral("changed drawing runs past its %1 bytes, dropped").arg(in.size()));
                return false;
            }
            out.append(text);
            return true;
        }
        QJsonObject message;
        // A change gets no new number and adds nothing to the history, since the drawing it refers
        // to was recorded when it was added.
        if (!ReadShape(in, false, message)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("changed drawing of kind %1 shorter than its layout (%2 bytes), dropped")
                       .arg(in.u8(0))
                       .arg(in.size()));
            return false;
        }
        out.append(Compact(message));
        return true;
    }
    default:
        break;
    }
    if (data.items.empty()) {
        return false;
    }
    // The caller's list may already hold messages, so success is judged by whether it grew.
    const int before = out.size();
    for (const ClassPrelectBoardData::BoardItem& item : data.items) {
        if (item.data.empty()) {
            return false;
        }
        const Reader in(item.data);
        if (in.u8(0) > KindLastShape) {
            QString text;
            if (!ReadPassThrough(in, text)) {
                QZ_LOG(LogLevel::Warning,
                       QStringLiteral("drawing runs past its %1 bytes, dropped").arg(in.size()));
                // One damaged drawing is skipped, so the rest of the batch still reaches the page.
                continue;
            }
            // A pass-through record holds no number or time of its own, so both come from the
            // item's two words.
            m_seqNo = static_cast<quint16>(item.secondWord);
            m_history.append((static_cast<quint64>(static_cast<quint32>(item.firstWord)) << 32) | m_seqNo);
            out.append(text);
            continue;
        }
        QJsonObject message;
        if (!ReadShape(in, true, message)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("drawing of kind %1 shorter than its layout (%2 bytes), dropped")
                       .arg(in.u8(0))
                       .arg(in.size()));
            continue;
        }
        // Taking over the received number makes the next local drawing continue from it: after a
        // received 41, GetOldWBData uses 42.
        m_seqNo = in.u16(1);
        // Just the low 32 bits of the stored 64-bit time are kept, because the number fills the
        // other half of the entry.
        m_history.append((static_cast<quint64>(static_cast<quint32>(in.u64(3) & 0xFFFFFFFFu)) << 32) |
                         m_seqNo);
        // The page names a drawing by this number in an undo or a change.
        message[QStringLiteral("seq")] = m_seqNo;
        out.append(Compact(message));
    }
    return out.size() > before;
}

// Turns one page message into an operation to send, chosen by handleType and drawingType. False
// means the message couldn't be read or its drawing has no record.
bool CWBDrawAdapter::GetOldWBData(const QString& text, ClassPrelectBoardData& out)
{
    PageDrawing d;
    if (!ReadPageDrawing(text, d)) {
        return false;
    }
    if (d.handleType == 0) {
        ClassPrelectBoardData::BoardItem item;
        const quint32 time = static_cast<quint32>(NowSeconds() & 0xFFFFFFFF);
        // The next number is held in a local until packing succeeds, so a drawing that can't be
        // sent doesn't use one up. After 65535 the 16-bit value starts again at 0.
        const quint16 seq = static_cast<quint16>(m_seqNo + 1);
        const int size = d.drawingType == PageText ? d.fontSize : d.penSize;
        if (!PackShape(d.drawingType, d.drawingType, seq, time, d, size, text, item.data)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("page drawing type %1 has no record, not sent").arg(d.drawingType));
            return false;
        }
        m_seqNo = seq;
        item.firstWord = static_cast<int32_t>(time);
        item.secondWord = m_seqNo;
        m_history.append((static_cast<quint64>(time) << 32) | m_seqNo);
        out.operation = OpAdd;
        out.items.assign(1, std::move(item));
        return true;
    }
    if (d.handleType == 1 && d.drawingType == PageUndoLast) {
        // The newest drawing leaves the history and its time and number go into the item. With an
        // empty history both are 0 and the undo is still sent. The item carries no bytes, which
        // marks it as an undo of the last drawing.
        const quint64 last = m_history.isEmpty() ? 0 : m_history.takeLast();
        ClassPrelectBoardData::BoardItem item;
        item.firstWord = static_cast<int32_t>(last >> 32);
        item.secondWord = static_cast<int32_t>(last & 0xFFFFFFFFu);
        out.operation = OpUndo;
        out.items.assign(1, item);
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ send undo message"));
        return true;
    }
    if (d.handleType == 1 && d.drawingType == PageClear) {
        m_history.clear();
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ send clear message"));
        out.operation = OpClear;
        out.items.clear();
        return true;
    }
    if (d.handleType == 1 && d.drawingType == PageUndoOne) {
        ClassPrelectBoardData::BoardItem item;
        // Names one particular drawing by number, with its time looked up in the history. The
        // single data byte carries its page type and value tells receivers which kind of undo this
        // is.
        item.secondWord = d.targetId;
        item.firstWord = static_cast<int32_t>(HistoryTimeOf(static_cast<quint32>(d.targetId)));
        item.data.assign(1, static_cast<uint8_t>(d.targetDrawingType));
        out.operation = OpUndo;
        out.value = PageUndoOne;
        out.items.assign(1, item);
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++ send undo message"));
        return true;
    }
    if (d.handleType == 2) {
        ClassPrelectBoardData::BoardItem item;
        item.secondWord = d.id;
        // A changed drawing keeps its original number and time, so the record matches the drawing
        // it replaces; the time is 0 if the history no longer holds it.
        const quint32 time = HistoryTimeOf(static_cast<quint32>(d.id));
        item.firstWord = static_cast<int32_t>(time);
        const int size = d.drawingType == PageText ? d.fontSize : d.penSize;
        if (!PackShape(d.targetDrawingType, d.drawingType, static_cast<quint16>(d.id), time, d, size, text,
                       item.data)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("page drawing type %1 has no record, change not sent")
                                          .arg(d.targetDrawingType));
            return false;
        }
        out.operation = OpChange;
        out.items.assign(1, std::move(item));
        return true;
    }
    // Other messages are accepted without a record: out stays as the caller passed it, even though
    // the result is true.
    return true;
}

bool CWBDrawAdapter::GetH5PageData(const ClassDocPage& page, QString& out)
{
    QJsonObject object;
    object[QStringLiteral("CurrentPage")] = static_cast<quint16>(page.curPage);
    object[QStringLiteral("TotalPage")] = static_cast<quint16>(page.pageCount);
    out = Indented(object);
    // The history belongs to the page being left, so an undo on the new page can't take back one
    // of its drawings.
    m_history.clear();
    return true;
}

bool CWBDrawAdapter::GetOldPageWBData(const QString& text, ClassDocPage& out)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(text.toUtf8(), object) || object.isEmpty()) {
        return false;
    }
    const qint32 current = IntOf(object, QStringLiteral("CurrentPage"));
    const qint32 total = IntOf(object, QStringLiteral("TotalPage"));
    // Keeps the low 16 bits: a total of 70000 would be stored as 4464. The log line below shows
    // the numbers before this cut.
    out.curPage = static_cast<int16_t>(current & 0xFFFF);
    out.pageCount = static_cast<int16_t>(total & 0xFFFF);
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++ CurrentPage= %1  total=%2").arg(current).arg(total));
    m_history.clear();
    return true;
}

// Each word holds a canvas dimension in its upper half and a coordinate in its lower half.
// Converting to unsigned first keeps the shift from spreading the sign bit when a dimension is
// 32768 or more.
bool CWBDrawAdapter::GetH5MousePosData(const ClassPencilPos& pos, QString& out) const
{
    const quint32 x = static_cast<quint32>(pos.xWord);
    const quint32 y = static_cast<quint32>(pos.yWord);
    QJsonObject object;
    object[QStringLiteral("canvasWidth")] = static_cast<int>(x >> 16);
    object[QStringLiteral("canvasHeight")] = static_cast<int>(y >> 16);
    object[QStringLiteral("mouseX")] = static_cast<int>(x & 0xFFFF);
    object[QStringLiteral("mouseY")] = static_cast<int>(y & 0xFFFF);
    out = Indented(object);
    return true;
}

bool CWBDrawAdapter::GetOldMousePosData(const QString& text, ClassPencilPos& out) const
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(text.toUtf8(), object) || object.isEmpty()) {
        return false;
    }
    // The masks hold every value to 16 bits, so a coordinate can't spill into the canvas half of
    // its word.
    const quint32 width = static_cast<quint32>(IntOf(object, QStringLiteral("canvasWidth"))) & 0xFFFF;
    const quint32 height = static_cast<quint32>(IntOf(object, QStringLiteral("canvasHeight"))) & 0xFFFF;
    const quint32 x = static_cast<quint32>(IntOf(object, QStringLiteral("mouseX"))) & 0xFFFF;
    const quint32 y = static_cast<quint32>(IntOf(object, QStringLiteral("mouseY"))) & 0xFFFF;
    out.timeSec = NowSeconds();
    // Width 1280 and x 100 give 1280 * 65536 + 100 = 83886180, which GetH5MousePosData splits back
    // into 1280 and 100.
    out.xWord = static_cast<int32_t>(width * 65536 + x);
    out.yWord = static_cast<int32_t>(height * 65536 + y);
    return true;
}
