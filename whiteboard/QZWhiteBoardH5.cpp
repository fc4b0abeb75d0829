#include "QZWhiteBoardH5.h"

#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"

#include <QDateTime>

QZWhiteBoardH5::QZWhiteBoardH5(QWidget* parent) : QZWhiteBoardWeb(parent) {}

QZWhiteBoardH5::~QZWhiteBoardH5() = default;

QString QZWhiteBoardH5::ClassName() const
{
    return QStringLiteral("QZWhiteBoardH5");
}

void QZWhiteBoardH5::BeforeStartupMessages()
{
    OnHideH5Loading();
}

void QZWhiteBoardH5::BrowserLoadUrl(QString& url, bool load)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[QZWhiteBoard] QZWhiteBoardH5::BrowserLoadUrl"));
    if (course_ == nullptr) {
        return;
    }
    QString page;
    QString source;
    QString pages;
    GetCourseSource(page, source, pages);
    url = QStringLiteral("%1?%2").arg(page).arg(QDateTime::currentSecsSinceEpoch());
    if (!load) {
        return;
    }
    if (browser_.isNull() || url.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("++++h5 param err!"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++  NavigateURL h5 = %1").arg(url));
    LoadPage(url);
    OnShowH5Loading();
}

void QZWhiteBoardH5::slotLoadEnd(QString strUrl, bool main, int httpStatusCode)
{
    OnLoadEnd(strUrl, main, httpStatusCode);
}
