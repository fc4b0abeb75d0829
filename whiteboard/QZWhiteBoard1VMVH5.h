#pragma once

// The web boards of many-student video classes (QZWhiteBoard1VMVH5) and of
// recorded courses (QZWhiteBoard1VMVH5RBC, which shows no page): the
// many-student page protocol of QZWhiteBoardH5 with the page browser, the
// appointment list of the class's groups, student arrivals and the page's
// star data.
//
// Threads: the GUI thread only.

#include "QZWhiteBoardH5.h"

#include <QJsonArray>

class QZWhiteBoard1VMVH5 : public QZWhiteBoardH5
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1VMVH5(QWidget* parent = nullptr);
    ~QZWhiteBoard1VMVH5() override;

    // IWhiteBoard
    bool CreateWB() override;
    bool EnsureWebBrowser() override;

    void OnJSCallCPlus(QString strUrl, QString strId, QString strContent) override;
    void UpdateAppointMemberList() override;
    void SendAppointMemberList(const QString& list) override;

    // Drops entries from the end, never the own uid's, until at most max
    // remain (or only own entries are left).
    static void LimitMemberCount(QJsonArray& list, quint64 ownUid, int max);

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member) override;

protected:
    void H5StarData(const QString& content);
};

class QZWhiteBoard1VMVH5RBC : public QZWhiteBoard1VMVH5
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1VMVH5RBC(QWidget* parent = nullptr) : QZWhiteBoard1VMVH5(parent) {}

    // A recorded course has no page: what would go to it stays held.
    bool CreateWB() override { return true; }
};
