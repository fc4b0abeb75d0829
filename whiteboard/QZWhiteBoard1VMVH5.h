#pragma once

// The web boards of many-student video classes (QZWhiteBoard1VMVH5) and of
// recorded courses (QZWhiteBoard1VMVH5RBC, which shows no page): the
// many-student page protocol of QZWhiteBoardH5 with the page browser, the
// appointment list of the class's groups, student arrivals and the page's
// star data. The large-class board (QZWhiteBoard1VMLCH5) shares them.
//
// Threads: the GUI thread only.

#include "QZWhiteBoardH5.h"

#include <QJsonArray>
#include <cstdint>
#include <vector>

class QZWhiteBoard1VMVH5 : public QZWhiteBoardH5
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1VMVH5(QWidget* parent = nullptr);
    ~QZWhiteBoard1VMVH5() override;

    // IWhiteBoard
    bool CreateWB() override;

    void OnJSCallCPlus(QString strUrl, QString strId, QString strContent) override;
    void UpdateAppointMemberList() override;

    // Drops entries from the end, never the own uid's, until at most max
    // remain (or only own entries are left).
    static void LimitMemberCount(QJsonArray& list, quint64 ownUid, int max);
    // A uid (or another unsigned number) from the page: a JSON number or a
    // decimal text; false for anything else, which the callers skip rather
    // than send to uid 0.
    static bool ReadUnsigned(const QJsonValue& value, quint64& out);
    // The uids of a page's array; null and unreadable elements left out.
    static std::vector<int64_t> ReadUidList(const QJsonValue& array);

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member) override;

protected:
    // The class the page tag and the star data's log texts name.
    virtual QString BoardClass() const { return QStringLiteral("QZWhiteBoard1VMVH5"); }
    // The star data's lines of a parse failure and before the notice (the
    // large-class board writes neither).
    virtual bool LogsStarSteps() const { return true; }
    void H5StarData(const QString& content);
};

class QZWhiteBoard1VMVH5RBC : public QZWhiteBoard1VMVH5
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1VMVH5RBC(QWidget* parent = nullptr) : QZWhiteBoard1VMVH5(parent) {}

    // A recorded course has no page: what would go to it is dropped.
    bool CreateWB() override { return true; }
    bool NeverHasPage() const override { return true; }
};
