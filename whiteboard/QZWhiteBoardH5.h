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

    // Builds the page address into url; loads it when load is set.
    void BrowserLoadUrl(QString& url, bool load);

public slots:
    void slotLoadEnd(QString strUrl, bool main, int httpStatusCode);

protected:
    void BeforeStartupMessages() override;
};
