#pragma once

// The base of the many-student web boards: the page protocol they share
// (QZWhiteBoardWeb) with the many-student differences. The boards that show
// a page (video and large classes) make their browser, appointment list and
// member arrivals themselves.
//
// Threads: the GUI thread only.

#include "QZWhiteBoardWeb.h"

class QZWhiteBoardH5 : public QZWhiteBoardWeb
{
    Q_OBJECT
public:
    explicit QZWhiteBoardH5(QWidget* parent = nullptr);
    ~QZWhiteBoardH5() override;

    QString ClassName() const override;

public slots:
    void slotLoadEnd(QString strUrl, bool main, int httpStatusCode);

protected:
    void BeforeStartupMessages() override;
    // The page address with the seconds since the epoch as its query.
    QString TimedPageUrl(const QString& page) const override;
};
