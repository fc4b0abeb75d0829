#pragma once

// The web board of a one-to-one class: the courseware page from the
// course's page address, its retries and crash recovery, the appointment
// list of the class's teacher and student, and the page's instructions.
// The page protocol is the web boards' shared one (QZWhiteBoardWeb).
//
// Threads: the GUI thread only.

#include "QZWhiteBoardWeb.h"

class QZWhiteBoard1V1H5 : public QZWhiteBoardWeb
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1V1H5(QWidget* parent = nullptr);
    ~QZWhiteBoard1V1H5() override;

    // IWhiteBoard
    bool CreateWB() override;
    bool EnsureWebBrowser() override;
    bool RefreshWB() override;
    void ReloadTeaching() override;

    // Builds the page address into url; loads it when load is set.
    void BrowserLoadUrl(QString& url, bool load);

    void UpdateAppointMemberList() override;
    void SendAppointMemberList(const QString& list) override;

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member) override;
    void slotLoadEnd(QString strUrl, bool main, int httpStatusCode);
    void slotRenderProcessTerminated(int crash_num, int status, QString url);
    void slotBrowserCloseComplete();
    void slotLoadCrashBeforePage();
};
