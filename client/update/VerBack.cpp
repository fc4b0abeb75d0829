/*
 * Offers a return to an earlier client version: it asks the back-end, fetches a web page package
 * and an installer, shows the page and runs the installer. In VerBackModel, OnNetworkResponse
 * starts both downloads when the offer names the running version; OnDownloadResponse then unpacks
 * the page, or runs an installer the user has already asked for. VerBackController owns the page,
 * hands its calls to the model and returns the submission's answer to it as a script. Both
 * packages must pass Verify before they are unpacked or run.
 */
#include "update/VerBack.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/DownloadManager.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "update/VerBackWebPage.h"
#include "update/VersionTasks.h"
#include "updater/PackageSignature.h"
#include "urls/QZUrlManager.h"
#include "utils/BaseUtils.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

const char kFormHeader[] = "Content-Type: application/x-www-form-urlencoded;charset=utf-8";
constexpr int kShowDelayMs = 30;

// Form values are percent-encoded: tokens and Base64 carry '&', '+' and '='.
QString FormValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString PackageKeyFile()
{
    QString keyFile;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/UPDATE/PackageKeyFile"), QString(), keyFile);
    // Trimmed so that stray spaces in the ini value do not become part of the path.
    return keyFile.trimmed();
}

} // namespace

QString VerBackModel::BuildVersion()
{
    return ConfigManager::GetInstance()->GetBuildVersion();
}

VerBackModel::VerBackModel(QObject* parent) : QObject(parent)
{
    // Both addresses are read once, here; a later change of the configuration does not reach this
    // model.
    m_offerUrl = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("VerBackUrl"), HOST_MAIN);
    m_submitUrl = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("VerBackUrlSubmit"), HOST_MAIN);
    m_launcher = [this](const QString& program, const QStringList& arguments,
                        std::function<void(bool)> started) {
        // A start counts as successful only when a positive process id comes with it.
        ProgramRun::StartDetached(program, arguments, this,
                                  [started](bool up, qint64 pid) { started(up && pid > 0); });
    };
}

VerBackModel::~VerBackModel()
{
    // The running download has this model as its receiver, so it is stopped before the model is
    // gone.
    if (m_installerDownloading) {
        DownloadManager::GetInstance()->Stop();
    }
}

void VerBackModel::RequestVerBackInfo()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    // The numbers go in first and the encoded texts last, in one arg call. An encoded "=" is
    // "%3D", and a further arg call could take its "%3" for a place marker.
    const QString body = QStringLiteral("relId=%1&role=%2&type=%3&buildver=%4&token=%5&ssoToken=%6&from=pc")
                             .arg(user->GetRelId())
                             .arg(user->GetRoleStyle())
                             .arg(FormValue(user->GetType()), FormValue(BuildVersion()),
                                  FormValue(user->GetChatToken()), FormValue(user->GetSsoToken()));
    QVector<QString> headers{QString::fromLatin1(kFormHeader)};
    NetworkManager::GetInstance()->Post(m_offerUrl, body.toUtf8(), kOfferId, this, &headers,
                                        m_requestTimeoutMs, QVariant());

    // Left-overs of earlier runs; sub-folders stay.
    QString folder;
    IniManager::GetRollBackInstallPackPath(folder);
    // Hidden and system files go as well. This clears the installer folder; a page package kept in
    // its own folder stays and is used again by DownloadHtmlZip.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(file.absoluteFilePath());
    }
}

void VerBackModel::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant)
{
    // The body holds no secrets: the offer and the submission's answer.
    QZ_LOG(LogLevel::Plain, QStringLiteral("VerBackModel::OnNetworkResponse res_code:%1,data:%2")
                                .arg(res_code)
                                .arg(QString::fromUtf8(data)));
    // Becomes true only for result 0, a readable JSON object and code 1 in it.
    bool success = false;
    QString message;
    if (res_code == 0) {
        QJsonParseError error{};
        const QJsonDocument document = jsontext::Parse(data, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("VerBackModel::OnNetworkResponse InvalidJson json=[%1]")
                                        .arg(QString::fromUtf8(data)));
            message = QCoreApplication::translate("VerBackModel", "Sorry,data error.");
        } else {
            const QJsonObject reply = document.object();
            const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
            // remindMsg wins as soon as the key exists, even with an empty text; the outer message
            // is used when the key is absent.
            message = res.contains(QStringLiteral("remindMsg"))
                          ? res.value(QStringLiteral("remindMsg")).toString()
                          : reply.value(QStringLiteral("message")).toString();
            if (reply.value(QStringLiteral("code")).toInt() == 1) {
                QZ_LOG(LogLevel::Info, QStringLiteral("strErrMsg:%1").arg(message));
                success = true;
                const QJsonArray list = res.value(QStringLiteral("data")).toArray();
                // The first entry of the list is the offer; further entries are ignored.
                if (ul_task_id == kOfferId && !list.isEmpty() && list.first().isObject()) {
                    const QJsonObject offer = list.first().toObject();
                    m_grayVersion = offer.value(QStringLiteral("gray_version")).toString();
                    m_rollbackVersion = offer.value(QStringLiteral("rollback_version")).toString();
                    m_zipUrl = offer.value(QStringLiteral("zip_url")).toString();
                    m_zipSha256 = offer.value(QStringLiteral("zip_sha256")).toString();
                    m_zipSignature = offer.value(QStringLiteral("zip_signature")).toString();
                    m_installerUrl = offer.value(QStringLiteral("rollback_version_url")).toString();
                    m_installerSha256 = offer.value(QStringLiteral("rollback_version_sha256")).toString();
                    m_installerSignature =
                        offer.value(QStringLiteral("rollback_version_signature")).toString();
                    if (!m_grayVersion.isEmpty() && m_grayVersion == BuildVersion()) {
                        const QString zipFile = pkgsig::SafeFileNameOfUrl(QUrl(m_zipUrl));
                        // Cut at the first dot: "pages.1.zip" gives "pages". Without a dot indexOf
                        // returns -1 and left(-1) keeps the whole name. An empty result makes
                        // DownloadHtmlZip refuse the package.
                        m_zipName = zipFile.left(zipFile.indexOf(QLatin1Char('.')));
                        m_installerName = pkgsig::SafeFileNameOfUrl(QUrl(m_installerUrl));
                        // The button can appear before the page is ready; until then PagePath is
                        // empty and OnShowVerBackWebPage shows nothing.
                        emit emitShowBackButton();
                        DownloadHtmlZip();
                        DownloadInstallPack();
                    }
                }
            }
        }
    }
    // Sent after failures too, so the page hears about its submission either way: 0 for success, 1
    // otherwise. When the request itself failed the message is empty.
    if (ul_task_id == kSubmitId) {
        emit emitSubmitRes(success ? 0 : 1, message);
    }
}

void VerBackModel::DownloadHtmlZip()
{
    if (m_zipUrl.isEmpty()) {
        return;
    }
    if (m_zipName.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused page package: no safe file name in its address"));
        return;
    }
    QString folder;
    IniManager::GetRollBackHtmlResPath(folder);
    const QString file = folder + QLatin1Char('/') + m_zipName + QStringLiteral(".zip");
    // A package from an earlier run is not fetched again but passes the same verification. If it
    // fails, UnzipHtmlZip deletes it, and the next offer downloads it anew.
    if (QFileInfo::exists(file)) {
        UnzipHtmlZip();
        return;
    }
    DownloadManager::GetInstance()->DownloadToFile(m_zipUrl, file, kPageZipTimeoutMs, kPageZipId, this,
                                                   MakeTaskKey(kPageZipId), false);
}

void VerBackModel::DownloadInstallPack()
{
    if (m_installerUrl.isEmpty()) {
        return;
    }
    if (m_installerName.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused installer: no safe file name in its address"));
        return;
    }
    QString folder;
    IniManager::GetRollBackInstallPackPath(folder);
    m_installerPath = folder + QLatin1Char('/') + m_installerName;
    // Set before the download starts. A file at m_installerPath does not prove that it is
    // complete, so OnCloseSubmitWebPage looks at this flag as well.
    m_installerDownloading = true;
    DownloadManager::GetInstance()->DownloadToFile(m_installerUrl, m_installerPath, kInstallerTimeoutMs,
                                                   kInstallerId, this, MakeTaskKey(kInstallerId), false);
}

void VerBackModel::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                      QVariant var_task_data)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnDownloadResponse:ul_task_id:%1,res:%2,qs_path:%3,var_task_data:%4")
               .arg(ul_task_id)
               .arg(res)
               .arg(qs_path, var_task_data.toString()));
    if (!res) {
        return;
    }
    if (ul_task_id == kPageZipId) {
        UnzipHtmlZip();
    } else if (ul_task_id == kInstallerId) {
        m_installerDownloading = false;
        // The user chose the roll-back while the installer was still on its way; that request is
        // carried out now.
        if (m_installRequested) {
            QZ_LOG(LogLevel::Info, QStringLiteral("will install rollback version qz 0."));
            RunInstallPack();
        }
    }
}

// Both package kinds pass through here, and any verdict but Verified refuses them. The callers
// delete a refused file, so it is not picked up again; what serves the log line only.
bool VerBackModel::Verify(const QString& path, const QString& sha256, const QString& signature,
                          const char* what) const
{
    QString why;
    const pkgsig::Verdict verdict =
        pkgsig::VerifyProductPackage(path, sha256, signature, PackageKeyFile(), &why);
    if (verdict != pkgsig::Verdict::Verified) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused %1 %2: %3 (%4)")
                                    .arg(QLatin1String(what), path, pkgsig::VerdictText(verdict), why));
        return false;
    }
    return true;
}

void VerBackModel::UnzipHtmlZip()
{
    QString folder;
    IniManager::GetRollBackHtmlResPath(folder);
    const QString file = folder + QLatin1Char('/') + m_zipName + QStringLiteral(".zip");
    if (!Verify(file, m_zipSha256, m_zipSignature, "page package")) {
        QFile::remove(file);
        return;
    }
    const QString target = folder + QLatin1Char('/') + m_zipName;
    // Removed first, so that files of an earlier unpacking cannot mix with those of the package
    // just verified.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    if (!BaseUtils::GetInstance()->UnzipPackage(file, target)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the page package %1 did not unpack").arg(file));
        return;
    }
    // Assigned only after unpacking succeeded, since the controller takes a path that is not empty
    // as the sign that the page can be shown. The versions stand behind "#", where they are not
    // part of the file name.
    m_pagePath = target + QStringLiteral("/index.html") +
                 QStringLiteral("#/?curver=%1&greyver=%2&rollbackver=%3")
                     .arg(BuildVersion(), FormValue(m_grayVersion), FormValue(m_rollbackVersion));
}

void VerBackModel::SubmitContent(const QString& content)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    // The text's local 8-bit bytes become Base64, which is then percent-encoded below: "hi" gives
    // "aGk=" and is sent as "aGk%3D".
    const QString data = QString::fromLatin1(content.toLocal8Bit().toBase64());
    const QString body =
        QStringLiteral(
            "relId=%1&type=%2&buildver=%3&token=%4&ssoToken=%5&lang=%6&rollback_buildver=%7&data=%8&from=pc")
            .arg(user->GetRelId())
            .arg(FormValue(user->GetType()), FormValue(BuildVersion()), FormValue(user->GetChatToken()),
                 FormValue(user->GetSsoToken()), FormValue(ConfigManager::GetInstance()->GetLang()),
                 FormValue(m_rollbackVersion), FormValue(data));
    QVector<QString> headers{QString::fromLatin1(kFormHeader)};
    NetworkManager::GetInstance()->Post(m_submitUrl, body.toUtf8(), kSubmitId, this, &headers,
                                        m_requestTimeoutMs, QVariant());
}

void VerBackModel::OnCloseSubmitWebPage(const QString& text)
{
    const QJsonObject object = jsontext::Parse(text.toUtf8()).object();
    // Only a rollback value of 1 asks for the installer; a missing value reads as 0 and ends here.
    if (object.value(QStringLiteral("rollback")).toInt() != 1) {
        return;
    }
    // The installer is not ready: no download has begun, its file is absent or it is still
    // arriving. The wish is remembered, and OnDownloadResponse fulfils it once the installer is
    // there.
    if (m_installerPath.isEmpty() || !QFileInfo::exists(m_installerPath) || m_installerDownloading) {
        m_installRequested = true;
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("will install rollback version qz 1."));
    RunInstallPack();
}

void VerBackModel::RunInstallPack()
{
    // Cleared first, so one request leads to at most one start, whatever the steps below decide.
    m_installRequested = false;
    // Checked right before the start rather than when the download ended, because the file may
    // have lain on disk for a while until the user decided.
    if (!Verify(m_installerPath, m_installerSha256, m_installerSignature, "installer")) {
        QFile::remove(m_installerPath);
        return;
    }
    // A downloaded file normally lacks the execute permission on Unix-like systems; the owner's is
    // added and the existing ones are kept.
    QFile::setPermissions(m_installerPath, QFile::permissions(m_installerPath) | QFile::ExeOwner);
    // The installer checks its signature again before it unpacks anything,
    // from the digest and signature beside it.
    const std::pair<QString, QByteArray> beside[] = {
        {m_installerPath + QStringLiteral(".sha256"),
         m_installerSha256.toLatin1() + "  " + QFileInfo(m_installerPath).fileName().toUtf8() + '\n'},
        {m_installerPath + QStringLiteral(".sig"), m_installerSignature.toLatin1() + '\n'},
    };
    // The .sha256 file has the layout sha256sum uses: digest, two spaces, then the bare file name
    // without its folder. Truncating keeps no remains of a longer earlier text.
    for (const auto& [file, text] : beside) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
            QZ_LOG(LogLevel::Error, QStringLiteral("cannot write %1").arg(file));
        }
    }
    const auto started = [](bool up) {
        if (!up) {
            QZ_LOG(LogLevel::Error, QStringLiteral("the roll-back installer did not start"));
        }
    };
    // No launcher is handled like a start that failed, so the log shows it.
    if (!m_launcher) {
        started(false);
        return;
    }
    m_launcher(m_installerPath, {QStringLiteral("/S"), QStringLiteral("/Quiet")}, started);
}

VerBackController::VerBackController(QWidget* pageParent, PageFactory factory, QObject* parent)
    : QObject(parent), m_model(std::make_shared<VerBackModel>()), m_pageParent(pageParent),
      m_factory(std::move(factory))
{
    if (!m_factory) {
        m_factory = [this](QWidget* p) { return VerBackWebPage::Make(p, this); };
    }
    connect(m_model.get(), &VerBackModel::emitShowBackButton, this, &VerBackController::emitShowVerBackBtn);
    connect(m_model.get(), &VerBackModel::emitSubmitRes, this, &VerBackController::OnSubmitRes);
}

VerBackController::~VerBackController() = default;

void VerBackController::RequestVerBackInfo()
{
    m_model->RequestVerBackInfo();
}

void VerBackController::OnShowVerBackWebPage()
{
    // Made on the first request and reused until its browser has closed or its parent has deleted
    // it.
    if (!m_page && m_factory) {
        m_page.reset(m_factory(m_pageParent));
        // A page that is a child of the main window may go with it first.
        if (auto* object = dynamic_cast<QObject*>(m_page.get())) {
            // Kept as a plain pointer for comparison only: when the signal comes, m_page may
            // already hold a newer page, which has to stay.
            IVerBackPage* page = m_page.get();
            connect(object, &QObject::destroyed, this, [this, page] {
                // The object is already being destroyed by its parent at this point, so ownership
                // is given up without a second delete.
                if (m_page.get() == page) {
                    (void)m_page.release();
                }
            });
        }
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("ver_back_web_page will show page_path: %1.").arg(m_model->PagePath()));
    if (m_model->PagePath().isEmpty() || !m_page) {
        return;
    }
    m_page->ShowPage(m_model->PagePath());
}

void VerBackController::OnHideVerBackWebPage()
{
    if (m_page && m_page->IsPageVisible()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ver_back_web_page will close."));
        m_page->ClosePage();
    }
}

void VerBackController::OnPageCall(const QString& id, const QString& content)
{
    if (id == QLatin1String("BackVersion_Submit")) {
        m_model->SubmitContent(content);
    } else if (id == QLatin1String("BackVersion_Close")) {
        // The model decides about the roll-back first; the page closes whether or not one was
        // asked for. A submission, by contrast, leaves it open to receive the answer.
        m_model->OnCloseSubmitWebPage(content);
        if (m_page) {
            m_page->ClosePage();
        }
    }
}

void VerBackController::OnBrowserCloseComplete()
{
    // Called from the page's own browser signal: the page goes after it.
    IVerBackPage* page = m_page.release();
    // m_page is already empty here, so the next request makes a new page, and the destroyed
    // handler finds no match and does nothing.
    if (auto* object = dynamic_cast<QObject*>(page)) {
        object->deleteLater();
    } else {
        delete page;
    }
}

QString VerBackController::SubmitAnswerScript(int ret, const QString& message)
{
    // Each text becomes a JSON string literal, so no text of the server can
    // end an argument early.
    const auto literal = [](const QString& text) {
        // A JSON document holds an array or object, so the text is wrapped in an array and the
        // brackets are cut off again: ["ok"] becomes "ok", quotes included.
        const QString list =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        return list.mid(1, list.size() - 2);
    };
    // The answer is JSON inside a script string, so the message is escaped twice. For 0 and ok the
    // result is comm_type_get("BackVersion_Submit","{\"ret\":0, \"msg\":\"ok\"}"). The message
    // goes in last, so a "%1" in it stays as it is.
    const QString answer = QStringLiteral("{\"ret\":%1, \"msg\":%2}").arg(ret).arg(literal(message));
    return QStringLiteral("comm_type_get(%1,%2)")
        .arg(literal(QStringLiteral("BackVersion_Submit")), literal(answer));
}

void VerBackController::OnSubmitRes(int res, const QString& message)
{
    // The page may have closed while the submission was under way; its answer is then dropped.
    if (m_page) {
        m_page->RunScript(SubmitAnswerScript(res, message));
    }
}
