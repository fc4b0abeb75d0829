#include "signin/LoginManager.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/StudentLibrary.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "signin/LoginAccountOldTask.h"
#include "signin/LoginPhoneNumberTask.h"
#include "signin/LoginTokenTask.h"
#include "signin/SigninFiles.h"
#include "student/StudentLoginTasks.h"
#include "ui/MainUIOperation.h"
#include "urls/QZUrlManager.h"
#include "utils/BaseUtils.h"
#include "utils/FirstPaint.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kToastMs = 3000;
constexpr int kHideLoadingMs = 1500;
constexpr int kAreaCodeTimeoutMs = 30000;

LoginManager* g_instance = nullptr;
bool g_destroyed = false;

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ReadIni(const QString& path, const QString& key, const QString& defaultValue = QString())
{
    QString value;
    Tools::ReadIni(path, key, defaultValue, value);
    return value;
}

// Releases a task once the current call chain has left it: a state on the
// bus can come from inside the task's own reply handler.
template <typename Task> void Release(Task*& task)
{
    if (task != nullptr) {
        task->deleteLater();
        task = nullptr;
    }
}

template <typename Task> void Release(Task& task)
{
    if (task.owner != nullptr) {
        task.owner->deleteLater();
    }
    task = Task();
}

// No task to sign in with (the student library did not open: its log line
// says why).
void ToastNoTask()
{
    MainUIOperation::GetInstance()->ShowToastMessage(
        QCoreApplication::translate("QObject", signin::kNoticeDataError), kToastMs);
}

// A task of the student library, whose entry the main program resolves
// when it first needs one.
LoginAccountBaseTask* StudentTask(int kind, QObject* parent, QObject** owner)
{
    using Create = LoginAccountBaseTask* (*)(int, QObject*, QObject**);
    static const auto create = reinterpret_cast<Create>(ResolveStudentEntry("CreateStudentLoginTask"));
    return create != nullptr ? create(kind, parent, owner) : nullptr;
}

} // namespace

LoginManager* LoginManager::GetInstance()
{
    if (g_instance == nullptr && !g_destroyed) {
        g_instance = new LoginManager();
    }
    return g_instance;
}

void LoginManager::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
    g_destroyed = true;
}

LoginManager::LoginManager()
    : m_accIniPath(signin::AccIniPath()), m_areaCodeIniPath(signin::AreaCodeIniPath()),
      m_countdown(new QTimer(this))
{
    m_countdown->setInterval(kCountdownTickMs);
    connect(m_countdown, &QTimer::timeout, this, &LoginManager::OnShowNextTimer);
    connectLoginState(true);
}

LoginManager::~LoginManager()
{
    connectLoginState(false);
}

bool LoginManager::HasTask() const
{
    return m_accountTask.calls != nullptr || m_phoneTask.calls != nullptr || m_tokenTask != nullptr;
}

void LoginManager::connectLoginState(bool connect)
{
    // One subscription whoever asks: a second one would deliver each state
    // twice.
    if (connect == m_subscribed) {
        return;
    }
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    if (connect) {
        bus->ConnectSignalSlot(bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name(), this,
                               bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name());
    } else {
        bus->DisconnectSignalSlot(bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name(), this,
                                  bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name());
    }
    m_subscribed = connect;
}

void LoginManager::resetLoginState()
{
    m_bAutoLogin = false;
    m_signInPending = false;
    Release(m_accountTask);
    Release(m_phoneTask);
    Release(m_tokenTask);
}

// --- properties ---

void LoginManager::setBAutoLogin(bool value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("setBAutoLogin:%1 %2").arg(value).arg(m_bAutoLogin));
    if (value == m_bAutoLogin) {
        return;
    }
    m_bAutoLogin = value;
    emit bAutoLoginChanged();
}

void LoginManager::setStrPassWord(const QString& value)
{
    if (value == m_strPassWord) {
        return;
    }
    m_strPassWord = value;
    emit strPassWordChanged();
}

void LoginManager::setStrAreaCode(const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("m_strAreaCode:%1,newStrAreaCode:%2").arg(m_strAreaCode, value));
    if (value.isEmpty() || value.trimmed() == m_strAreaCode) {
        return;
    }
    m_strAreaCode = value.trimmed();
    emit strAreaCodeChanged();
}

void LoginManager::setStrAccount(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed == m_strAccount) {
        return;
    }
    m_strAccount = trimmed;
    emit strAccountChanged();
}

void LoginManager::setStrVerificationCode(const QString& value)
{
    if (value == m_strVerificationCode) {
        return;
    }
    m_strVerificationCode = value;
    emit strVerificationCodeChanged();
}

// --- small invokables ---

bool LoginManager::IsAbroad()
{
    return ConfigManager::GetInstance()->IsAbroad();
}

QString LoginManager::getLang()
{
    return ConfigManager::GetInstance()->GetLang();
}

bool LoginManager::bReverse()
{
    const bool reverse = ConfigManager::GetInstance()->IsReverse();
    QZ_LOG(LogLevel::Plain, QStringLiteral("bReverse:%1").arg(reverse));
    return reverse;
}

int LoginManager::getRole()
{
    return IniManager::GetSubConfigIniIntValue(QStringLiteral("/User/LoginRole"), -1);
}

void LoginManager::setRole(int iRole)
{
    const bool teacher = iRole == roles::kTeacher;
    IniManager::SetSubConfigIniValue(QStringLiteral("/User/LoginRole"),
                                     teacher ? QStringLiteral("1") : QStringLiteral("0"));
    ConfigManager::GetInstance()->SetUserRole(teacher);
}

int LoginManager::getAgreeCheckBoxStatus()
{
    QString value;
    IniManager::GetSubConfigIniValue(QStringLiteral("/User/agreementCheck"), QStringLiteral("1"), value);
    const int status = value.trimmed().toInt();
    m_agreementAccepted = status >= 1;
    m_agreementStored = status >= 1 ? 1 : 0;
    return status;
}

void LoginManager::setAgreeCheckBoxStatus(bool iSatus)
{
    m_agreementAccepted = iSatus;
    // The page sets its boxes from the stored value while it is built: the
    // same value is not written (and synced) again.
    const int wanted = iSatus ? 1 : 0;
    if (m_agreementStored == wanted) {
        return;
    }
    IniManager::SetSubConfigIniValue(QStringLiteral("/User/agreementCheck"),
                                     iSatus ? QStringLiteral("1") : QStringLiteral("0"));
    m_agreementStored = wanted;
}

void LoginManager::setBAgreementStatus()
{
    if (!m_agreementAccepted) {
        Toast("#NOTICE_AGREEMENT");
    }
}

void LoginManager::Toast(const char* key)
{
    MainUIOperation::GetInstance()->ShowToastMessage(QCoreApplication::translate("LoginManager", key),
                                                     kToastMs);
}

QString LoginManager::Digits(const QString& text) const
{
    return ConfigManager::GetInstance()->IsReverse() ? BaseUtils::ArNumToInterNum(text) : text;
}

// --- saved accounts ---

void LoginManager::beforLogin()
{
    if (!Tools::IsExist(m_accIniPath)) {
        return;
    }
    const QString last = ReadIni(m_accIniPath, QStringLiteral("/LastLogin/ACC"));
    if (!last.isEmpty()) {
        selectAccountItem(last);
    }
}

void LoginManager::selectAccountItem(const QString& account)
{
    setStrAccount(account);
    updatePasswordByAccount(account);
}

void LoginManager::updatePasswordByAccount(const QString& account)
{
    QString password;
    bool autoLogin = false;
    getPasswordByAccount(account, password, autoLogin);
    setStrPassWord(password);
    const QString areaCode = ReadIni(m_areaCodeIniPath, QStringLiteral("/AREACODE/%1").arg(account));
    if (!areaCode.isEmpty()) {
        setStrAreaCode(areaCode);
    }
    setBAutoLogin(autoLogin && !password.isEmpty());
}

void LoginManager::getPasswordByAccount(const QString& account, QString& password, bool& is_auto_close)
{
    const QString field = ReadIni(m_accIniPath, QStringLiteral("/HistoryLogin/%1").arg(account));
    if (field.isEmpty()) {
        return;
    }
    QString plain;
    if (!signin::DecryptPassword(field, &plain)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("settings file %1 holds a saved password that does not decrypt (damaged): "
                              "the password is to be typed again")
                   .arg(m_accIniPath));
        return;
    }
    password = plain;
    is_auto_close =
        ReadIni(m_accIniPath, QStringLiteral("/AutoLogin/%1").arg(account), QStringLiteral("0")).toInt() != 0;
}

QString LoginManager::getPasswordByAccount(const QString& account)
{
    QString password;
    bool autoLogin = false;
    getPasswordByAccount(account, password, autoLogin);
    return password;
}

void LoginManager::afterLogin()
{
    const QString field = signin::EncryptPassword(Digits(m_strPassWord));
    if (field.isEmpty()) {
        return;
    }
    const QString account = m_strAccount;
    signin::WriteSecretIni(m_accIniPath, QStringLiteral("/HistoryLogin/%1").arg(account), field);
    signin::WriteSecretIni(m_accIniPath, QStringLiteral("/LoginTime/%1").arg(account),
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    signin::WriteSecretIni(m_accIniPath, QStringLiteral("/LastLogin/ACC"), account);
    Tools::WriteIni(m_areaCodeIniPath, QStringLiteral("/LASTAREACODE/ACC"), m_strAreaCode);
    signin::WriteSecretIni(m_accIniPath, QStringLiteral("/AutoLogin/%1").arg(account),
                           m_bAutoLogin ? QStringLiteral("1") : QStringLiteral("0"));
    Tools::WriteIni(m_areaCodeIniPath, QStringLiteral("/AREACODE/%1").arg(account), m_strAreaCode);
    ReportRealLogManager::GetInstance()->Init();
}

// --- sign-ins ---

QString LoginManager::PatternOf(const QString& areaCode) const
{
    const QJsonArray codes = m_areaCodeData.value(QStringLiteral("countryCodes")).toArray();
    for (const QJsonValue& entry : codes) {
        const QJsonObject object = entry.toObject();
        qint64 code = 0;
        JsonHelper::GetValue(object, QStringLiteral("countryCode"), code);
        if (QString::number(code) == areaCode) {
            QString pattern;
            JsonHelper::GetValue(object, QStringLiteral("regularExp"), pattern);
            return pattern;
        }
    }
    return QString();
}

void LoginManager::startAccountLogin()
{
    if (m_strAccount.isEmpty()) {
        Toast("#NOTICE_INPUT_ACCOUNT");
        return;
    }
    const QString account = Digits(m_strAccount);
    if (m_strPassWord.isEmpty()) {
        Toast("#NOTICE_INPUT_ACCOUNT_PW");
        return;
    }
    LoginAccountBaseTask* task = AccountTask();
    if (task == nullptr) {
        ToastNoTask();
        return;
    }
    m_signInPending = true;
    emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(
        QZ_LOGIN_INPUT_REFUSED, QString());
    MainUIOperation::GetInstance()->ShowLoadingStatus();
    const QString digest = Md5Hex(Digits(m_strPassWord));
    if (DataProvider::GetInstance()->IsSupportRegionLogin()) {
        task->SetCurrentAreaCode(m_strAreaCode, PatternOf(m_strAreaCode));
    }
    m_signInKind = kAccountSignIn;
    task->LoginQZAccount(account, digest);
    IniManager::SetSubConfigIniValue(QStringLiteral("/LoginInfo/info"), account);
}

LoginAccountBaseTask* LoginManager::AccountTask()
{
    if (m_accountTask.calls == nullptr) {
        if (DataProvider::GetInstance()->IsSupportRegionLogin()) {
            auto* task = new LoginAccountOldTask(this);
            m_accountTask = {task, task};
        } else {
            m_accountTask.calls = StudentTask(kStudentAccountTask, this, &m_accountTask.owner);
        }
    }
    return m_accountTask.calls;
}

LoginAccountBaseTask* LoginManager::PhoneTask()
{
    if (m_phoneTask.calls == nullptr) {
        if (DataProvider::GetInstance()->IsStudyCenter()) {
            m_phoneTask.calls = StudentTask(kStudentPhoneTask, this, &m_phoneTask.owner);
        } else {
            auto* task = new LoginPhoneNumberTask(this);
            m_phoneTask = {task, task};
        }
    }
    return m_phoneTask.calls;
}

void LoginManager::startPhoneLogin()
{
    m_signInPending = false;
    if (m_strAccount.isEmpty()) {
        Toast("#NOTICE_INPUT_PHONE_NUMBER");
        return;
    }
    if (m_strVerificationCode.isEmpty()) {
        Toast("#NOTICE_INPUT_PHONE_VCODE");
        return;
    }
    LoginAccountBaseTask* task = PhoneTask();
    if (task == nullptr) {
        ToastNoTask();
        return;
    }
    emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(
        QZ_LOGIN_INPUT_REFUSED, QString());
    MainUIOperation::GetInstance()->ShowLoadingStatus();
    setVcodeButtonStatus(true);
    // The sign-in carries the area code too, not only a code request before it.
    task->SetCurrentAreaCode(m_strAreaCode, QString());
    m_signInKind = kPhoneSignIn;
    task->LoginQZPhoneNumber(Digits(m_strAccount), Digits(m_strVerificationCode));
    IniManager::SetSubConfigIniValue(QStringLiteral("/LoginInfo/info"), Md5Hex(m_strAreaCode + m_strAccount));
}

void LoginManager::getPhoneVCode()
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_countdownSeconds >= 1 && m_countdownSeconds <= kCountdownSeconds) {
        return;
    }
    if (m_strAccount.isEmpty()) {
        Toast("#NOTICE_INPUT_PHONE_NUMBER");
        return;
    }
    LoginAccountBaseTask* task = PhoneTask();
    if (task == nullptr) {
        ToastNoTask();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("m_strAreaCode:%1").arg(m_strAreaCode));
    task->SetCurrentAreaCode(m_strAreaCode, QString());
    task->LoginQZGetIdentifyingCode(Digits(m_strAccount));
    setVcodeButtonStatus(false);
}

void LoginManager::setVcodeButtonStatus(bool bEnable)
{
    if (bEnable) {
        m_countdownSeconds = 0;
        emit sigUpdateAreaCodeBtnText(QCoreApplication::translate("LoginManager", "#GET_VERIFICATION_CODE"),
                                      true);
        m_countdown->stop();
        return;
    }
    m_countdownSeconds = kCountdownSeconds;
    emit sigUpdateAreaCodeBtnText(QString::number(m_countdownSeconds) +
                                      QCoreApplication::translate("LoginManager", "#RE_GET_VCODE"),
                                  false);
    m_countdown->start(kCountdownTickMs);
}

void LoginManager::OnShowNextTimer()
{
    --m_countdownSeconds;
    if (m_countdownSeconds < 1) {
        setVcodeButtonStatus(true);
        return;
    }
    emit sigUpdateAreaCodeBtnText(QString::number(m_countdownSeconds) +
                                      QCoreApplication::translate("LoginManager", "#RE_GET_VCODE"),
                                  false);
}

void LoginManager::qmlCreateFinish()
{
    if (m_lastAccountResult != 0) {
        return;
    }
    if (Tools::IsExist(signin::TokenFilePath())) {
        if (!m_autoStartDone) {
            m_autoStartDone = true;
            if (m_tokenTask == nullptr) {
                m_tokenTask = new LoginTokenTask(this);
            }
            m_signInKind = kTokenSignIn;
            m_tokenTask->ReadTokenAndVerify();
        }
        return;
    }
    const int role = getRole();
    if (!m_bAutoLogin || m_strAccount.isEmpty() || role < 0) {
        m_autoStartDone = true;
        return;
    }
    if (!m_autoStartDone) {
        m_autoStartDone = true;
        startAccountLogin();
    }
}

// --- area codes ---

void LoginManager::tryGetAreaCode()
{
    // The page asks while it is built; the request (and libcurl with it)
    // waits until the page is on the screen.
    QPointer<LoginManager> self(this);
    FirstPaint::Then([self]() {
        if (!self) {
            return;
        }
        const QString url =
            QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("CONFIG_KEY_URL_AREA_CODE"), HOST_MAIN) +
            QStringLiteral("?lang=") + ConfigManager::GetInstance()->GetLang();
        NetworkManager::GetInstance()->Get(url, signin::kAreaCodeRequest, self.data(), nullptr,
                                           kAreaCodeTimeoutMs, QVariant());
    });
}

void LoginManager::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant /*var_task_data*/)
{
    if (ul_task_id != signin::kAreaCodeRequest) {
        return;
    }
    QJsonObject res;
    if (res_code != 0) {
        QZ_LOG_FN(QStringLiteral("LoginManager::onGetAreaCodeResponse"), LogLevel::Plain,
                  QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
    } else {
        QJsonObject reply;
        if (JsonHelper::ParseJson(data, reply) && !reply.isEmpty()) {
            res = reply.value(QStringLiteral("res")).toObject();
        }
    }
    if (!res.isEmpty()) {
        m_areaCodeData = res;
    } else {
        // The page restores the last account and makes its one automatic
        // start when the list arrives: without a list, hand it the one it
        // had (possibly empty) so neither is lost.
        QZ_LOG(LogLevel::Warning, QStringLiteral("no calling codes; the page keeps the ones it had"));
    }
    emit sigAreaCodeData(m_areaCodeData);
}

QString LoginManager::DefaultAreaCode(int langType)
{
    switch (langType) {
    case LANG_ZH_HK:
        return QStringLiteral("852");
    case LANG_ZH_TW:
        return QStringLiteral("886");
    case LANG_MS:
        return QStringLiteral("60");
    case 6:
        return QStringLiteral("62");
    case LANG_TH:
        return QStringLiteral("66");
    case LANG_AR_SA:
        return QStringLiteral("966");
    case LANG_JA:
        return QStringLiteral("81");
    case LANG_TR:
        return QStringLiteral("90");
    default:
        return QStringLiteral("86");
    }
}

QString LoginManager::getFromIniAreaCode()
{
    const QString saved = ReadIni(m_areaCodeIniPath, QStringLiteral("/LASTAREACODE/ACC"));
    DataProvider::GetInstance()->SetCountryCode(saved.trimmed().toLong());
    if (!saved.isEmpty()) {
        return saved;
    }
    return DefaultAreaCode(ConfigManager::GetInstance()->GetLangType());
}

void LoginManager::setIniAreaCode(const QString& code)
{
    Tools::WriteIni(m_areaCodeIniPath, QStringLiteral("/LASTAREACODE/ACC"), code);
}

void LoginManager::showUserAgreementProtectionPolicy()
{
    QString url;
    QZUrlManager::GetInstance()->GetUserAgreementProtectionPolicyUrl(url);
    QDesktopServices::openUrl(QUrl(url));
}

void LoginManager::showUserAgreement()
{
    QString url;
    QZUrlManager::GetInstance()->GetUserAgreement(url);
    QDesktopServices::openUrl(QUrl(url));
}

// --- bus ---

void LoginManager::ReleaseAccountTask()
{
    Release(m_accountTask);
}

void LoginManager::ReleasePhoneTask()
{
    Release(m_phoneTask);
}

void LoginManager::ReleaseTokenTask()
{
    Release(m_tokenTask);
}

void LoginManager::OnLoginStateChanged(QZLoginState eState, QString /*qs_notice*/)
{
    MainUIOperation* ui = MainUIOperation::GetInstance();
    switch (m_signInKind) {
    case kAccountSignIn:
        if (eState == QZ_LOGIN_SIGNED_IN) {
            m_lastAccountResult = 1;
            ReleaseAccountTask();
            if (m_signInPending) {
                m_signInPending = false;
                afterLogin();
                ui->HideLoadingStatus(kHideLoadingMs);
            }
        } else if (eState == QZ_LOGIN_INPUT_REFUSED) {
            m_lastAccountResult = -1;
        } else {
            m_lastAccountResult = 0;
            ReleaseAccountTask();
            if (m_signInPending) {
                m_signInPending = false;
                ui->HideLoadingStatus(kHideLoadingMs);
            }
        }
        break;
    case kPhoneSignIn:
        if (eState != QZ_LOGIN_INPUT_REFUSED) {
            ReleasePhoneTask();
            ui->HideLoadingStatus(kHideLoadingMs);
        }
        break;
    case kTokenSignIn:
        if (eState != QZ_LOGIN_INPUT_REFUSED) {
            ReleaseTokenTask();
            ui->HideLoadingStatus(kHideLoadingMs);
        }
        break;
    default:
        break;
    }
}
