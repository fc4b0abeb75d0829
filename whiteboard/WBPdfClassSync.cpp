/*
 * Translates between the page's texts and the class's records through the drawing adapter, and
 * remembers the class's page and its drawings. A turn of the member's own takes two steps,
 * TurnFromPage to fill the record and SendPage to keep and send it; SendPageAgain and
 * IsOlderOwnTurn rely on the record kept there.
 */
#include "WBPdfClassSync.h"

#include "CWBDrawAdapter.h"
#include "WBHelpers.h"
#include "imora/ClassChatRecords.h"
#include "imora/IClassMgr.h"
#include "jsontext/JsonText.h"
#include "records/IQZCourse.h"
#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QJsonObject>

using wbhelpers::ClassMgr;

void WBPdfClassSync::SetCourse(IQZCourse* course)
{
    m_course = course;
}

qint64 WBPdfClassSync::ClassKey() const
{
    return m_course != nullptr ? static_cast<int64_t>(m_course->GetCourseKey()) : 0;
}

bool WBPdfClassSync::SendPaint(const QString& content)
{
    ClassPrelectBoardData record;
    // The result tells whether the text could be converted, not whether it was sent: without a
    // class manager it is still true.
    if (!m_adapter.GetOldWBData(content, record)) {
        return false;
    }
    record.classId = ClassKey();
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->SendPrelectBoardData(&record);
    }
    return true;
}

bool WBPdfClassSync::SendMouse(const QString& content)
{
    ClassPencilPos record;
    if (!m_adapter.GetOldMousePosData(content, record)) {
        return false;
    }
    record.classId = ClassKey();
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->SendPencilPos(&record);
    }
    return true;
}

bool WBPdfClassSync::TurnFromPage(const QString& content, const QString& bookUrl, ClassDocPage& record)
{
    if (!m_adapter.GetOldPageWBData(content, record)) {
        return false;
    }
    record.classId = ClassKey();
    record.pageText = bookUrl.toLocal8Bit().toStdString();
    // Page numbers are read as unsigned 16-bit values wherever this class compares them, so -1
    // counts as 65535 on both sides.
    const int page = static_cast<quint16>(record.curPage);
    const int count = static_cast<quint16>(record.pageCount);
    // The teacher's turn clears the page's drawings on every side.
    m_classPage = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("CurrentPage"), page},
                                                              {QStringLiteral("TotalPage"), count}})
                                        .toJson(QJsonDocument::Indented));
    m_lastClassPage = page;
    m_behindOwnTurn = false;
    m_drawings.clear();
    m_dropped = 0;
    return true;
}

void WBPdfClassSync::SendPage(ClassDocPage& record)
{
    // Kept as a copy, and even when there is no class manager to send it now.
    m_sentPage = std::make_shared<ClassDocPage>(record);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->SendDocPage(&record);
    }
}

bool WBPdfClassSync::SendPageAgain()
{
    // Refused once the class has moved on: after an own turn to page 5 and a class turn to page 7,
    // page 5 is not sent again.
    if (!m_sentPage || m_lastClassPage != static_cast<quint16>(m_sentPage->curPage)) {
        return false;
    }
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->SendDocPage(m_sentPage.get());
    }
    return true;
}

bool WBPdfClassSync::IsOlderOwnTurn(const ClassDocPage& data, quint64 selfUid) const
{
    // Senders are compared without the role byte, as the class rules do.
    constexpr quint64 kIdMask = 0x00FFFFFFFFFFFFFFULL;
    // The mask keeps the low 56 bits, so ids that differ only in the top byte are the same member.
    // An own id of 0 matches nobody.
    if (!m_sentPage || selfUid == 0 ||
        (static_cast<quint64>(data.senderId) & kIdMask) != (selfUid & kIdMask)) {
        return false;
    }
    // The same page number in another book is also a different turn, so the book's address is
    // compared as well.
    return static_cast<quint16>(data.curPage) != static_cast<quint16>(m_sentPage->curPage) ||
           data.pageText != m_sentPage->pageText;
}

QStringList WBPdfClassSync::Drawings(const ClassPrelectBoardData& data)
{
    QStringList texts;
    m_adapter.GetH5JsonData(data, texts);
    // Kept in order: a clear among the texts empties what came before it, while the caller still
    // gets them all.
    for (const QString& text : qAsConst(texts)) {
        KeepDrawing(text);
    }
    return texts;
}

QString WBPdfClassSync::Pencil(const ClassPencilPos& data)
{
    QString text;
    m_adapter.GetH5MousePosData(data, text);
    return text;
}

QString WBPdfClassSync::TurnFromClass(const ClassDocPage& data)
{
    // IsOtherPage compares with this value, so it has to be asked before this call.
    m_lastClassPage = static_cast<quint16>(data.curPage);
    QString text;
    m_adapter.GetH5PageData(data, text);
    m_classPage = text;
    return text;
}

void WBPdfClassSync::KeepDrawing(const QString& text)
{
    const QJsonObject message = jsontext::Parse(text.toUtf8()).object();
    // Handle type 1 with drawing type 2 is a clear. It is tested before the cap, so a full list
    // can still be emptied. A missing field reads as 0, and such a text is kept as a drawing.
    if (message.value(QStringLiteral("handleType")).toVariant().toInt() == 1 &&
        message.value(QStringLiteral("drawingType")).toVariant().toInt() == 2) {
        m_drawings.clear();
        m_dropped = 0;
        return;
    }
    // At the cap the oldest drawings stay and new ones are only counted: with 5000 held, the next
    // makes m_dropped 1.
    if (m_drawings.size() >= kHeldPaintCap) {
        ++m_dropped;
        return;
    }
    m_drawings.append(text);
}
