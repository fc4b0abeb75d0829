#pragma once

// The web board of large classes whose students sit in sub classes (the
// lecture and the H5 open class): the video board's page, appointment list,
// arrivals and star data, plus the online counts of the class or the own
// sub class ("memberNum"), free data sent to chosen members
// ("transferData", with the class context), and shared storage passed to
// the page as stored texts. It is a sink of the sub-class manager too.
//
// Threads: the GUI thread only; the sub-class sink callbacks arrive there.

#include "QZWhiteBoard1VMVH5.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgrLC.h"
#include "imora/SubClassRecords.h"

class QZWhiteBoard1VMLCH5 : public QZWhiteBoard1VMVH5, public IClassSinkLC
{
    Q_OBJECT
public:
    // The tag this board's online-count requests carry; answers with
    // another belong to someone else.
    static constexpr uint32_t kRequesterTag = 1;

    explicit QZWhiteBoard1VMLCH5(QWidget* parent = nullptr);
    ~QZWhiteBoard1VMLCH5() override;

    void OnJSCallCPlus(QString strUrl, QString strId, QString strContent) override;
    void OnLoadEnd(QString strUrl, bool bMain, int status) override;

    // IClassSink
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data) override;
    int OnClassTransferDataNotify(const ClassTransferDataNotify* data) override;
    int OnClassTransferDataResponse(const ClassTransferData_S2C*) override { return 0; }
    // IClassSinkLC
    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& data) override;

    // {"cid":..,"cstage":..,"ctype":..,"scid":..,"uid":..}, rebuilt at each
    // load end; the context of every transfer-data request.
    QString ClassContext() const { return m_strClassContext; }

protected:
    QString BoardClass() const override { return QStringLiteral("QZWhiteBoard1VMLCH5"); }
    bool LogsStarSteps() const override { return false; }
    void H5MemberNum(const QString& content);
    void H5TransferData(const QString& content);
    void RebuildClassContext();

    QString m_strClassContext;
};
