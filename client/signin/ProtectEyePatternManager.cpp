#include "signin/ProtectEyePatternManager.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "strategy/STRUNAManager.h"
#include "utils/ProcessUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <thread>

namespace proeye {
namespace {

constexpr int kNoOverride = 1000;

int Override(const char* key)
{
    QString value;
    IniManager::GetTestmodeIniValue(QString::fromLatin1(key), QString::number(kNoOverride), value);
    return value.trimmed().toInt();
}

QString GuardianPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QString::fromLatin1(ProtectEyePatternManager::ProgramName()));
}

} // namespace

const char* ProtectEyePatternManager::MutexName()
{
    return "Global\\Orvane{95A6BC7C-0A11-48B7-949D-4F9275735249}Tool";
}

const char* ProtectEyePatternManager::ProgramName()
{
    return "QZGuardian.exe";
}

ProtectEyePatternManager* ProtectEyePatternManager::GetInstance()
{
    static ProtectEyePatternManager instance;
    return &instance;
}

ProtectEyePatternManager::ProtectEyePatternManager()
{
    m_startUnset = GammaRamp::GetInstance()->IsUnset();
}

void ProtectEyePatternManager::GetGammaValues(int& red, int& green, int& blue)
{
    red = 0;
    green = 0;
    blue = 0;
    const int r = Override("/TestMode/GammaRed");
    const int g = Override("/TestMode/GammaGreen");
    const int b = Override("/TestMode/GammaBlue");
    if (r != kNoOverride || g != kNoOverride || b != kNoOverride) {
        red = r;
        green = g;
        blue = b;
        return;
    }
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    QJsonValue node;
    if (!strategy->GetSTRUNANode(QStringLiteral("GAMMARAMP"), node) || !node.isObject() ||
        node.toObject().isEmpty()) {
        return;
    }
    red = strategy->GetSTRUNANodeValue(node.toObject(), QStringLiteral("gammared"), 0);
    green = strategy->GetSTRUNANodeValue(node.toObject(), QStringLiteral("gammagreen"), 0);
    blue = strategy->GetSTRUNANodeValue(node.toObject(), QStringLiteral("gammablue"), 0);
}

int ProtectEyePatternManager::UpdatePEyesMode()
{
    GammaRamp* ramp = GammaRamp::GetInstance();
    if (!ramp->ReadCurrentRamp()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Device not support Protect eyes"));
        return kNotSupported;
    }
    int red = 0;
    int green = 0;
    int blue = 0;
    GetGammaValues(red, green, blue);
    if (red == 0 && green == 0 && blue == 0) {
        ramp->SetGamma(0, 0, 0);
        EndProcessesByNamesLater({GuardianPath()});
        return kNotConfigured;
    }
    QString stored;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/Local/ProtectEyesMode"), QStringLiteral("0"),
                                        stored);
    if (stored.trimmed().toInt() == 0) {
        return kOff;
    }
    ramp->SetGamma(red, green, blue);
    if (!IsMutexExist(QString::fromLatin1(MutexName()))) {
        // A straggler without the mutex goes first, on a worker (each may
        // take its grace); the new one starts once it is gone.
        std::thread([path = GuardianPath()] {
            TerminateProcessesByName(path);
            QMetaObject::invokeMethod(qApp, [] { GetInstance()->RunQZGuardian(); });
        }).detach();
    }
    return kOn;
}

void ProtectEyePatternManager::CheckPEyesMode()
{
    const bool unset = GammaRamp::GetInstance()->IsUnset();
    if (!unset && !IsMutexExist(QString::fromLatin1(MutexName()))) {
        RunQZGuardian();
    }
    if (unset != m_startUnset) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("protecteyes EPEyesEvent::NEW_EPEE_MODE_CHANGE %1").arg(unset ? 0 : 1));
    }
    IniManager::SetCommonConfigIniValue(QStringLiteral("/Local/ProtectEyesMode"),
                                        unset ? QStringLiteral("0") : QStringLiteral("1"));
}

void ProtectEyePatternManager::RunQZGuardian()
{
    const QString path = GuardianPath();
    const QString parameters = QStringLiteral("-parent_pid=%1").arg(QCoreApplication::applicationPid());
    RunProgram(path, parameters, QStringLiteral("open"), qApp, [path](bool started) {
        if (!started) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("ERROR: CProtectEyesModel run %1 fail").arg(path));
        }
    });
}

void ProtectEyePatternManager::SwitchPEyes(bool on)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    if (on) {
        GetGammaValues(red, green, blue);
    }
    GammaRamp::GetInstance()->SetGamma(red, green, blue);
}

} // namespace proeye
