#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

// What the back-end's version query answered: the update the automatic
// check offers (isUpdate, updateType, packageurl, updateVersion,
// upgradeInfo) and the newest version the manual check offers (the latest*
// fields), each package with the SHA-256 and detached signature that the
// updater verifies it against.
class IServiceUpdate
{
public:
    virtual ~IServiceUpdate() = default;
    virtual void Parse(const QJsonValue& res) = 0;
    virtual bool IsUpdate() const = 0;
    virtual QString GetUpdateType() const = 0;
    virtual QString GetPackageUrl() const = 0;
    virtual QString GetLatestPackageUrlCopy() const = 0;
    virtual QString GetUpdateVersion() const = 0;
    virtual QString GetUpgradeInfo1() const = 0;
    virtual QString GetUpgradeInfo2() const = 0;
    virtual QString GetUpgradeInfo3() const = 0;
    virtual QString GetLatestVersion() const = 0;
    virtual const QString& GetLatestPackageUrl() const = 0;
    virtual QString GetLatestUpgradeInfo1() const = 0;
    virtual QString GetLatestUpgradeInfo2() const = 0;
    virtual QString GetLatestUpgradeInfo3() const = 0;
    virtual bool IsParsed() const = 0;
    virtual QString MakeQueryUrl() const = 0;
    virtual QString GetCancelText() const = 0;
    virtual QString GetConfirmText() const = 0;
};

// The update information of this process (GetInstance), or one of a test's.
//
// Threads: GUI thread only.
class CServiceUpdate : public QObject, public IServiceUpdate
{
    Q_OBJECT
public:
    CServiceUpdate() = default;
    static CServiceUpdate* GetInstance();

    // res: the reply's "res" object; its "update" member fills the fields
    // it has (others stay as they were).
    void Parse(const QJsonValue& res) override;
    bool IsUpdate() const override { return m_isUpdate; }
    QString GetUpdateType() const override { return m_updateType; }
    QString GetPackageUrl() const override { return m_packageUrl; }
    QString GetLatestPackageUrlCopy() const override { return m_latestPackageUrl; }
    QString GetUpdateVersion() const override { return m_updateVersion; }
    QString GetUpgradeInfo1() const override { return m_upgradeInfo[0]; }
    QString GetUpgradeInfo2() const override { return m_upgradeInfo[1]; }
    QString GetUpgradeInfo3() const override { return m_upgradeInfo[2]; }
    QString GetLatestVersion() const override { return m_latestVersion; }
    const QString& GetLatestPackageUrl() const override { return m_latestPackageUrl; }
    QString GetLatestUpgradeInfo1() const override { return m_latestUpgradeInfo[0]; }
    QString GetLatestUpgradeInfo2() const override { return m_latestUpgradeInfo[1]; }
    QString GetLatestUpgradeInfo3() const override { return m_latestUpgradeInfo[2]; }
    bool IsParsed() const override { return m_parsed; }
    // Empty without a signed-in user or a known operating-system version.
    QString MakeQueryUrl() const override;
    QString GetCancelText() const override { return QString(); }
    QString GetConfirmText() const override { return QString(); }

    // The packages' SHA-256 (hex) and Base64 signature.
    QString GetPackageSha256() const { return m_packageSha256; }
    QString GetPackageSignature() const { return m_packageSignature; }
    QString GetLatestPackageSha256() const { return m_latestPackageSha256; }
    QString GetLatestPackageSignature() const { return m_latestPackageSignature; }

private:
    bool m_isUpdate = false;
    QString m_updateType;
    QString m_packageUrl;
    QString m_updateVersion;
    QString m_upgradeInfo[3];
    QString m_latestVersion;
    QString m_latestPackageUrl;
    QString m_latestUpgradeInfo[3];
    QString m_packageSha256;
    QString m_packageSignature;
    QString m_latestPackageSha256;
    QString m_latestPackageSignature;
    bool m_parsed = false;
};
