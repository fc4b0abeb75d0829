/*
 * Fills in the web board's hooks: load ends go on to OnLoadEnd unchanged, OnHideH5Loading ends the
 * loading display, and the epoch second in a page address makes loads a second apart differ.
 */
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

QString QZWhiteBoardH5::TimedPageUrl(const QString& page) const
{
    return QStringLiteral("%1?%2").arg(page).arg(QDateTime::currentSecsSinceEpoch());
}

void QZWhiteBoardH5::slotLoadEnd(QString strUrl, bool main, int httpStatusCode)
{
    OnLoadEnd(strUrl, main, httpStatusCode);
}
