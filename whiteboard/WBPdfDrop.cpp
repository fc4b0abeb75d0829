/*
 * Loads a dropped PDF on the board, or shows a short tip for another local file.
 */
#include "WBPdfDrop.h"

#include "QZWhiteBoardBase.h"
#include "WBTexts.h"
#include "widgets/Toast.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {
constexpr int kDropTipMs = 2000;
} // namespace

void WBPdfDrop::Drop(const QMimeData* data, QZWhiteBoardBase* board)
{
    if (data == nullptr) {
        return;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty()) {
        return;
    }
    // Only the first of several dropped files counts. An address that is not a local file gives an
    // empty path and is ignored without a tip.
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    // The file is judged by its suffix alone, so "a.PDF" passes too.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        if (board != nullptr) {
            board->CancelPdfDownload();
            board->SetLocalPdf(path);
            board->EnsureWebBrowser();
        }
        return;
    }
    Toast::showTip(WBTexts::tr("#TIP_PDFDROP"), kDropTipMs, nullptr);
}
