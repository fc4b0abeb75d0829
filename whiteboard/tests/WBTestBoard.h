#pragma once

// A board whose page is a list: what the base would hand the page's bridge
// is recorded instead, in order.

#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "qzcef/QZCefQt.h"

#include <QList>
#include <QPair>

namespace wbtest {

template <typename Board> class Recording : public Board
{
public:
    explicit Recording(QWidget* parent = nullptr) : Board(parent) {}
    // A browser widget that is never started: its presence lets messages go.
    void GiveBrowser() { this->browser_ = new QZCefQt(this); }
    void MarkLoaded() { this->PageReadyReplay(); }
    void MarkGone() { this->PageGone(QStringLiteral("test")); }
    // The course report's state and a reply to it.
    int Tries() const { return this->course_info_tries_.value(this->course_info_json_); }
    QString ReportKey() const { return this->course_info_key_; }
    QString ReportText() const { return this->course_info_json_; }
    void Reply(const QString& key, const QByteArray& body) { this->slotNetTaskComplete(101, 0, body, key); }
    // The text of the last message of this type; empty when none went.
    QString Last(const QString& type) const
    {
        for (int i = sent.size() - 1; i >= 0; --i) {
            if (sent[i].first == type) {
                return sent[i].second;
            }
        }
        return QString();
    }
    QList<QPair<QString, QString>> sent;

protected:
    void DeliverToPage(const QString& type, const QString& text) override { sent.append({type, text}); }
};

using BaseBoard = Recording<QZWhiteBoardBase>;
using PdfBoard = Recording<QZWhiteBoardPdf>;

// A PDF board handed to its frame as a room hands it over, with a browser
// that is never started. The room is never called in these tests; the board
// needs one to take the rest of its room objects.
inline PdfBoard* FramedPdfBoard(QtWBWidget& frame, bool teacher, IQZUser* user, IQZCourse* course)
{
    auto* board = new PdfBoard;
    board->SetFrameInfo(0, &frame, QRect(), 0, false);
    board->InitWBInfo(user, course, reinterpret_cast<IServiceQZRoom*>(course), nullptr);
    frame.SetWhiteBoardInfo(teacher, course, user, board);
    board->GiveBrowser();
    return board;
}

} // namespace wbtest
