#pragma once

// What the PDF board keeps in step with the class: the member's drawings,
// pointer and page turns as class records (through the drawing adapter),
// the other members' as page texts, and the class's page with that page's
// drawings since its last clear, which every load of the page gets again
// (capped; a teacher's turn or a clear empties them). Who may send is the
// class rules' (the board's CanSendBoardSync).
//
// Threads: the GUI thread (the class sink callbacks and the page's calls).

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <memory>

class CWBDrawAdapter;
class IQZCourse;
struct ClassDocPage;
struct ClassPencilPos;
struct ClassPrelectBoardData;

class WBPdfClassSync
{
public:
    // Drawings of one page kept beyond this are dropped.
    static constexpr int kHeldPaintCap = 5000;

    explicit WBPdfClassSync(CWBDrawAdapter& adapter) : m_adapter(adapter) {}

    void SetCourse(IQZCourse* course);

    // From the page to the class; false when the text is no such message.
    bool SendPaint(const QString& content);
    bool SendMouse(const QString& content);
    // The page's turn as the class's record (the book's address its text):
    // it becomes the class's page, and its drawings are gone.
    bool TurnFromPage(const QString& content, const QString& bookUrl, ClassDocPage& record);
    void SendPage(ClassDocPage& record);
    // The member's last page turn once more (false when it turned none): a
    // class entered again, after the class may have lost it, hears the page
    // this board shows.
    bool SendPageAgain();

    // From the class to the page. The drawings are kept for the page's
    // next load.
    QStringList Drawings(const ClassPrelectBoardData& data);
    QString Pencil(const ClassPencilPos& data);
    // A class turn to another page than the last one the class named.
    bool IsOtherPage(int index) const { return index != m_lastClassPage; }
    // The class's copy of a turn of this member's own (selfUid) that is not
    // its last one. The class hands a member its own turn back only in the
    // replay of the class's page at an entry, which it sends before it takes
    // the turns the member made meanwhile: the member's last turn is newer,
    // follows the copy to the class, and stays the board's page.
    bool IsOlderOwnTurn(const ClassDocPage& data, quint64 selfUid) const;
    // After such a copy: what the class sends until it answers the entry's
    // completion (its engine list) came before it took the member's last
    // turn, the older page's drawings and other members' pages alike, and
    // is not the board's. The member's own next turn ends it too.
    void SetBehindOwnTurn(bool behind) { m_behindOwnTurn = behind; }
    bool BehindOwnTurn() const { return m_behindOwnTurn; }
    QString TurnFromClass(const ClassDocPage& data);
    // Keeps a drawing message of the current page (a clear empties them).
    void KeepDrawing(const QString& text);

    QString ClassPage() const { return m_classPage; }
    const QVector<QString>& PageDrawings() const { return m_drawings; }
    int DroppedDrawings() const { return m_dropped; }

private:
    qint64 ClassKey() const;

    CWBDrawAdapter& m_adapter;
    IQZCourse* m_course = nullptr;
    QString m_classPage;
    QVector<QString> m_drawings;
    int m_dropped = 0;
    int m_lastClassPage = 0;
    bool m_behindOwnTurn = false;
    std::shared_ptr<ClassDocPage> m_sentPage;
};
