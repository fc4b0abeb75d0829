#pragma once

// A board whose page is a list: what the base would hand the page's bridge
// is recorded instead, in order.

#include "QZWhiteBoardPdf.h"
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
    QList<QPair<QString, QString>> sent;

protected:
    void DeliverToPage(const QString& type, const QString& text) override { sent.append({type, text}); }
};

using BaseBoard = Recording<QZWhiteBoardBase>;
using PdfBoard = Recording<QZWhiteBoardPdf>;

} // namespace wbtest
