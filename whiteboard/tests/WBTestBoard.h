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
    QList<QPair<QString, QString>> sent;

protected:
    void DeliverToPage(const QString& type, const QString& text) override { sent.append({type, text}); }
};

using BaseBoard = Recording<QZWhiteBoardBase>;
using PdfBoard = Recording<QZWhiteBoardPdf>;

} // namespace wbtest
