/*
 * Points a client profile at servers on the loopback address. PrepareProfile makes the profile's
 * folders and names the variables that select them, ParseReadyLine turns a server's JSON line into
 * Ports, and Write stores the settings. Write checks its input, then runs the writers in a fixed
 * order and stops at the first failure, leaving what earlier ones stored. The values are spread
 * over ini files, the engine's JSON file, the report settings and the secret store. Whether a CA
 * file is given decides between the http and https schemes.
 */
#include "standin/SettingsWriter.h"

#include "ReportSettings.h"
#include "common/AppPaths.h"
#include "common/NoticeSalt.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace standin {

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Logs the text, hands it over if the caller wants it, and returns false, so that a failing step
// can report and leave in one statement. The null check lets callers pass no error string.
bool Fail(QString* error, const QString& text)
{
    QZ_LOG_FN("standin::Write", LogLevel::Error, text);
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

QString HostValue(const HostRow& row, const Settings& s)
{
    const QString hostPort = QStringLiteral("%1:%2").arg(kLoopback).arg(s.ports.http);
    switch (row.form) {
    case HostForm::HostPort:
        return hostPort;
    case HostForm::BaseUrl:
        return (s.caFile.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://")) + hostPort;
    case HostForm::HostName:
        return kLoopback;
    }
    // Reached only by a form that has no case above.
    return hostPort;
}

// Stores the hosts and switches of the client. Checks and writes alternate, so a value refused
// halfway leaves the settings before it already changed. The ini setters' results are not used
// here; the language is read back at the end instead.
bool WriteCommon(const Settings& s, QString* error)
{
    for (const HostRow& row : HostTable::Rows()) {
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(row.key), HostValue(row, s));
    }
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/LbsPorts"),
                                        QString::number(s.ports.signalling));
    // Written empty on purpose: fallbacks that the profile already holds would otherwise stay
    // beside the new port.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/LbsFallbacks"), QString());
    if (!s.caFile.isEmpty()) {
        // Stored as an absolute path, since a relative one would depend on the working folder of
        // whoever reads it.
        IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"),
                                            QFileInfo(s.caFile).absoluteFilePath());
    }
    if (!s.dataDir.isEmpty()) {
        // Only the path is stored; the key file is not opened here.
        IniManager::SetCommonConfigIniValue(
            QStringLiteral("/UPDATE/PackageKeyFile"),
            QDir(s.dataDir).absoluteFilePath(QStringLiteral("package_key.pub.pem")));
    }
    IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), s.language);
    IniManager::SetCommonConfigIniValue(QStringLiteral("/CLIENT/StudyCenter"),
                                        s.studyCenter ? QStringLiteral("1") : QStringLiteral("0"));
    // The demo's switches hold for the run that asked for them: a profile
    // written again without one loses what an earlier run left.
    const QString classicKey = QStringLiteral("/DEVICE_SETTING/ClassicCheckAtSignIn");
    const QString teacherDialogKey = QStringLiteral("/DEVICE_SETTING/TeacherDialog");
    if (!s.classicDeviceCheck.isEmpty()) {
        // An empty value means that the check was not asked for and takes the else branch, so only
        // a value that is given can be refused.
        if (s.classicDeviceCheck != QLatin1String("1") && s.classicDeviceCheck != QLatin1String("2")) {
            return Fail(
                error,
                QStringLiteral("classic device check %1 is neither 1 nor 2").arg(s.classicDeviceCheck));
        }
        IniManager::SetCommonConfigIniValue(classicKey, s.classicDeviceCheck);
    } else {
        Tools::RemoveIni(AppPaths::CommonIniPath(), classicKey);
    }
    if (s.teacherDeviceDialog) {
        IniManager::SetCommonConfigIniValue(teacherDialogKey, QStringLiteral("1"));
    } else {
        Tools::RemoveIni(AppPaths::CommonIniPath(), teacherDialogKey);
    }
    // The stand-in has no feature-switch service, so the client turns GPU
    // compositing off at its first sign-in, for its next start. Written now,
    // the first start has it off too: composited through the software GL of
    // a display without a GPU (Xvfb), every web page stayed blank.
    IniManager::SetSubConfigIniValue(QStringLiteral("/GpuComositing/enable"), QStringLiteral("0"));
    if (s.caFile.isEmpty()) {
        // Plain HTTP is only ever a tester's choice, so it lives in the
        // test-mode file.
        if (!AppPaths::EnsureDir(AppPaths::UserDataDir())) {
            return Fail(error, QStringLiteral("cannot make %1").arg(AppPaths::UserDataDir()));
        }
        Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/PlainHttp"),
                        QStringLiteral("1"));
    }
    // From here on a setting is written only when it is given; an empty one leaves the profile's
    // stored value as it is, unlike the two switches above, which are removed.
    if (!s.controlSocket.isEmpty()) {
        // Asked for again because the block above is skipped when there is a CA file.
        if (!AppPaths::EnsureDir(AppPaths::UserDataDir())) {
            return Fail(error, QStringLiteral("cannot make %1").arg(AppPaths::UserDataDir()));
        }
        Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/ControlSocket"),
                        s.controlSocket);
    }
    if (!s.roomLibraryGroup0.isEmpty()) {
        if (!AppPaths::EnsureDir(AppPaths::UserDataDir())) {
            return Fail(error, QStringLiteral("cannot make %1").arg(AppPaths::UserDataDir()));
        }
        Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/RoomLibraryGroup0"),
                        s.roomLibraryGroup0);
    }
    if (!s.beautyType.isEmpty()) {
        bool number = false;
        // Called for its flag alone: any integer that fits an int is accepted, negative ones too,
        // and the text is stored as given.
        s.beautyType.toInt(&number);
        if (!number) {
            return Fail(error, QStringLiteral("beauty type %1 refused").arg(s.beautyType));
        }
        IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), s.beautyType);
    }
    if (!s.beautySmooth.isEmpty()) {
        bool number = false;
        const int smooth = s.beautySmooth.toInt(&number);
        // The flag is needed beside the range, 0 to 100 inclusive, because toInt gives 0 for text
        // that is no number, and 0 is in range.
        if (!number || smooth < 0 || smooth > 100) {
            return Fail(error, QStringLiteral("beauty smoothing %1 refused").arg(s.beautySmooth));
        }
        IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/smooth"), s.beautySmooth);
    }
    if (!s.assistantPanel.isEmpty()) {
        if (!QDir::isAbsolutePath(s.assistantPanel)) {
            return Fail(error,
                        QStringLiteral("notice window %1 is not an absolute path").arg(s.assistantPanel));
        }
        IniManager::SetCommonConfigIniValue(QStringLiteral("/Assistant/PanelPath"), s.assistantPanel);
    }
    for (const auto& value : s.testMode) {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
        // The name becomes part of the ini path, where a slash would lead to another place: a_1
        // passes, a/b is refused. Pairs are checked one at a time, so those before a refused one
        // are already written.
        if (!name.match(value.first).hasMatch()) {
            return Fail(error, QStringLiteral("test-mode key %1 refused").arg(value.first));
        }
        if (!AppPaths::EnsureDir(AppPaths::UserDataDir())) {
            return Fail(error, QStringLiteral("cannot make %1").arg(AppPaths::UserDataDir()));
        }
        Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/") + value.first, value.second);
    }
    // One value is read back as a probe for the common file. A mismatch is reported as a failed
    // write, with the file's path.
    QString written;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QString(), written);
    if (written != s.language) {
        QString path;
        IniManager::GetInstance()->GetCommonConfigIniPath(path);
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

// Merges into an existing media_engine.json, so keys that are not touched here survive. A file
// that is missing or holds no JSON object counts as empty. Changes gather in root and reach the
// disk in one save at the end, so a refused road leaves the old JSON file as it was.
bool WriteEngine(const Settings& s, QString* error)
{
    const QString path = AppPaths::ConfigDir() + QStringLiteral("/media_engine.json");
    QJsonObject root;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = jsontext::Parse(old.readAll());
        if (doc.isObject()) {
            root = doc.object();
        }
    }
    // Replaced on each run, unlike the device lists below, because the media port can differ from
    // the last run's.
    root.insert(QStringLiteral("relay"), QStringLiteral("%1:%2").arg(kLoopback).arg(s.ports.media));
    // Two devices of each kind, so that the device pages have a choice;
    // lists already there are kept. The second microphone plays its own
    // tone, so a test hears which one is in use.
    const auto devices = [&root](const char* key, const QJsonArray& list) {
        // Tests for the key, not its content: a list that was stored empty stays empty.
        if (!root.contains(QLatin1String(key))) {
            root.insert(QLatin1String(key), list);
        }
    };
    devices("cameras", QJsonArray{QJsonObject{{"id", "synthetic-camera-0"}, {"name", "Synthetic camera"}},
                                  QJsonObject{{"id", "synthetic-camera-1"}, {"name", "Synthetic camera 2"}}});
    devices("microphones",
            QJsonArray{
                QJsonObject{{"id", "synthetic-mic-0"}, {"name", "Synthetic microphone"}},
                QJsonObject{{"id", "synthetic-mic-1"}, {"name", "Synthetic microphone 2"}, {"toneHz", 660}}});
    devices("speakers",
            QJsonArray{QJsonObject{{"id", "synthetic-speaker-0"}, {"name", "Synthetic speaker"}},
                       QJsonObject{{"id", "synthetic-speaker-1"}, {"name", "Synthetic speaker 2"}}});
    // The three camera keys are set only when given and otherwise keep what the file has;
    // toneBursts below is removed instead.
    if (!s.cameraSize.isEmpty()) {
        // The engine checks the size itself and names what it refused.
        root.insert(QStringLiteral("cameraSize"), s.cameraSize);
    }
    if (!s.cameraPicture.isEmpty()) {
        root.insert(QStringLiteral("cameraPicture"), s.cameraPicture);
    }
    if (!s.cameraFrames.isEmpty()) {
        root.insert(QStringLiteral("cameraFrames"), s.cameraFrames);
    }
    // A run without the switch gets the steady tone again.
    if (s.microphoneBursts) {
        root.insert(QStringLiteral("toneBursts"), true);
    } else {
        root.remove(QStringLiteral("toneBursts"));
    }
    // A new profile may have no such folder yet, and QSaveFile does not make one.
    QDir().mkpath(AppPaths::ConfigDir());
    // The engine signs in under the member's uid with the member's own
    // sign-in token (its session attribute): no password of its own. A
    // profile an older writer left keeps no such file.
    QFile::remove(AppPaths::ConfigDir() + QStringLiteral("/media_engine_strell.secret"));
    // A port of 0 adds nothing, and an entry that the file already has is kept.
    if (s.ports.rtsig != 0) {
        root.insert(QStringLiteral("strell"),
                    QJsonObject{{"lbs", QStringLiteral("%1:%2").arg(kLoopback).arg(s.ports.rtsig)}});
    }
    if (!s.engineRoad.isEmpty()) {
        if (s.engineRoad != QLatin1String("relay") && s.engineRoad != QLatin1String("strell")) {
            return Fail(error,
                        QStringLiteral("engine road %1 is neither relay nor strell").arg(s.engineRoad));
        }
        // Asks root instead of the port, so an entry kept from the old file is enough to choose
        // this road.
        if (s.engineRoad == QLatin1String("strell") && !root.contains(QStringLiteral("strell"))) {
            return Fail(error, QStringLiteral("the strell road needs the stand-in's rtsig port"));
        }
        root.insert(QStringLiteral("road"), s.engineRoad);
    }
    // The new content takes the old file's place only at commit, so a reader finds one or the
    // other whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

// Fills the report settings from seed.json in dataDir. The seed itself is refused only when it
// cannot be read or is no JSON object: a section or field that is absent turns into an empty
// string through toObject and toString, and the settings are saved with it.
bool WriteReport(const Settings& s, QString* error)
{
    const QString seedPath = QDir(s.dataDir).absoluteFilePath(QStringLiteral("seed.json"));
    QFile seedFile(seedPath);
    if (!seedFile.open(QIODevice::ReadOnly)) {
        return Fail(error, QStringLiteral("cannot read %1").arg(seedPath));
    }
    QJsonParseError parse{};
    const QJsonDocument seed = jsontext::Parse(seedFile.readAll(), &parse);
    if (!seed.isObject()) {
        return Fail(error, QStringLiteral("%1 is not a JSON object: %2").arg(seedPath, parse.errorString()));
    }
    const QJsonObject storage = seed.object().value(QStringLiteral("objectStorage")).toObject();
    const QJsonObject report = seed.object().value(QStringLiteral("report")).toObject();
    const QJsonObject account = report.value(QStringLiteral("uploadAccount")).toObject();
    const QJsonObject queue = report.value(QStringLiteral("messageQueue")).toObject();
    auto text = [](const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); };

    // Object storage addresses its bucket as a sub-domain, which only
    // "localhost" has on loopback.
    const QString scheme = s.caFile.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://");
    const QString local = QStringLiteral("localhost:%1").arg(s.ports.http);
    qzreport::ReportSettings r;
    // Host and port without a scheme, as in ossEndpoint below; traceUrl and mqUrl carry one.
    r.webHost = QStringLiteral("%1:%2").arg(kLoopback).arg(s.ports.http);
    r.traceUrl = scheme + local + QStringLiteral("/tuf/qzload");
    r.traceKey = text(report, "traceKey");
    // The name:password pair in Base64, the form of HTTP Basic credentials: name a and password b
    // give "YTpi". This is an encoding, not encryption, so the result is as secret as the
    // password.
    r.uploadAuth = QString::fromLatin1(
        (text(account, "name") + QLatin1Char(':') + text(account, "password")).toUtf8().toBase64());
    r.ossBucket = text(storage, "bucket");
    r.ossEndpoint = local;
    r.ossKeyId = text(storage, "accessKeyId");
    r.ossKeySecret = text(storage, "accessKeySecret");
    r.mqUrl = scheme + local;
    r.mqAccessKey = text(queue, "accessKey");
    r.mqSecretKey = text(queue, "secretKey");
    const QString path = qzreport::ReportSettings::FilePath();
    if (!r.Save(path)) {
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

// The setup programs' hosts in the common config.ini's [Setup]: status
// requests in plain HTTP, statistics and error reports over HTTPS only (so
// only with a CA).
bool WriteSetup(const Settings& s, QString* error)
{
    // Uses the plainHttp port because the http port is addressed with https once there is a CA
    // file, while status requests stay plain.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/Setup/StatusHost"),
                                        QStringLiteral("%1:%2").arg(kLoopback).arg(s.ports.plainHttp));
    if (!s.caFile.isEmpty()) {
        // Ends in a slash because MqUrl is made by appending to it: with http port 8443, MqUrl
        // ends in :8443/message/ and ErrorUrl in :8443/.
        const QString base = QStringLiteral("https://%1:%2/").arg(kLoopback).arg(s.ports.http);
        IniManager::SetCommonConfigIniValue(QStringLiteral("/Setup/MqUrl"),
                                            base + QStringLiteral("message/"));
        IniManager::SetCommonConfigIniValue(QStringLiteral("/Setup/ErrorUrl"), base);
        IniManager::SetCommonConfigIniValue(QStringLiteral("/Setup/CaBundle"),
                                            QFileInfo(s.caFile).absoluteFilePath());
    }
    QString written;
    // StatusHost is the one key written here with or without a CA file, so it is the one to read
    // back.
    IniManager::GetCommonConfigIniValue(QStringLiteral("/Setup/StatusHost"), QString(), written);
    if (written.isEmpty()) {
        return Fail(error, QStringLiteral("cannot write the setup programs' hosts"));
    }
    return true;
}

// The one-to-N room asks its character service only over HTTPS, so only a
// stand-in with a CA gets the settings; its key file comes from its first
// start.
bool WriteCharacterService(const Settings& s, QString* error)
{
    // Having nothing to write is a success, so that Write goes on with its next step.
    if (s.caFile.isEmpty()) {
        return true;
    }
    const QString path = QDir(s.dataDir).absoluteFilePath(QStringLiteral("character_service.json"));
    QFile file(path);
    // A missing file is logged and passed over, since the server may not have had its first start.
    // A file that is there but unreadable or incomplete is an error.
    if (!file.exists()) {
        QZ_LOG_FN("standin::Write", LogLevel::Info,
                  QStringLiteral("no %1: the character service is left unset").arg(path));
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(error, QStringLiteral("cannot read %1").arg(path));
    }
    const QJsonDocument doc = jsontext::Parse(file.readAll());
    const QString appKey = doc.object().value(QStringLiteral("appKey")).toString();
    const QString token = doc.object().value(QStringLiteral("token")).toString();
    // Broken JSON ends here too: a document that failed to parse gives an empty object, and so two
    // empty strings.
    if (appKey.isEmpty() || token.isEmpty()) {
        return Fail(error, QStringLiteral("%1 has no \"appKey\" and \"token\"").arg(path));
    }
    // Host and key are stored before the token. If the secret store then fails, these two stay in
    // the ini.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/CharacterService/Host"),
                                        QStringLiteral("https://%1:%2").arg(kLoopback).arg(s.ports.http));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/CharacterService/AppKey"), appKey);
    // The token is a secret: in the secret store, never in config.ini.
    if (!SecretSettings::Write(QStringLiteral("/CharacterService/Token"), token)) {
        return Fail(
            error,
            QStringLiteral("cannot write the character service token to %1").arg(SecretSettings::Path()));
    }
    return true;
}

// The profile's notice salt (made when it has none) joins the salts the
// stand-in checks toast actions with, as a real install hands its own over.
bool HandOverNoticeSalt(const Settings& s, QString* error)
{
    QString why;
    const QString salt = NoticeSalt::ReadOrMake(NoticeSalt::Path(), &why);
    // An empty salt means that it could be neither read nor made; the reason is in why.
    if (salt.isEmpty()) {
        return Fail(error, why);
    }
    const QString path = QDir(s.dataDir).absoluteFilePath(QStringLiteral("assistant_sign_salt"));
    // Profiles of one stand-in are written at once by parallel writers.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to 30 seconds. The lock has to cover the read as well as the save: two writers that
    // read the same list would each add their own salt, and the later commit would drop the
    // earlier one. It is released when the function returns.
    if (!lock.tryLock(30000)) {
        return Fail(error, QStringLiteral("cannot lock %1").arg(path));
    }
    QByteArray salts;
    QFile current(path);
    // A file that does not open is taken as an empty list, which is the case for the first
    // profile.
    if (current.open(QIODevice::ReadOnly)) {
        salts = current.readAll();
        current.close();
    }
    // Compares whole lines, so a salt that is merely part of a longer one does not count as
    // present. A profile written again finds its salt here and adds nothing.
    if (salts.split('\n').contains(salt.toLatin1())) {
        return true;
    }
    QSaveFile file(path);
    // The order counts: the temporary file is narrowed to its owner before any salt goes into it,
    // and commit comes last. The closing newline puts the next salt on a line of its own.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(salts + salt.toLatin1() + '\n') < 0 || !file.commit()) {
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

// Makes the folder with any missing parents. The mode is set even if the folder was there before,
// so an existing one is narrowed too, but parents made on the way do not get it. A mode of 0 skips
// that step.
bool MakeDir(const QString& path, QFileDevice::Permissions mode, QString* error)
{
    if (!QDir().mkpath(path)) {
        return Fail(error, QStringLiteral("cannot make %1").arg(path));
    }
    if (mode != 0 && !QFile::setPermissions(path, mode)) {
        return Fail(error, QStringLiteral("cannot set the mode of %1").arg(path));
    }
    return true;
}

} // namespace

// Reads the ports from one JSON line. The signalling, http and media ports are required; plainHttp
// and rtsig may be absent and then keep the value that a new Ports has, but a bad value fails the
// call. The ports gather in a local copy, so out is left untouched on failure.
bool ParseReadyLine(const QByteArray& line, Ports* out, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = jsontext::Parse(line.trimmed(), &parse);
    if (!doc.isObject()) {
        return Fail(error,
                    QStringLiteral("the ready line is not a JSON object: %1").arg(parse.errorString()));
    }
    Ports ports;
    // Pairs each required key with the member it fills, so one loop applies the same checks to all
    // three.
    const struct
    {
        const char* key;
        quint16* port;
    } fields[] = {{"signalling", &ports.signalling}, {"http", &ports.http}, {"media", &ports.media}};
    for (const auto& f : fields) {
        const QJsonValue value = doc.object().value(QLatin1String(f.key));
        const double number = value.toDouble(-1);
        // JSON numbers are doubles, so the port must also be shown to be whole: 8080 passes, while
        // 0, 70000, 80.5 and the string "8080" are refused. The range is tested before the cast,
        // because a double too large for an int cannot be converted.
        if (!value.isDouble() || number < 1 || number > 65535 || number != static_cast<int>(number)) {
            return Fail(error,
                        QStringLiteral("the ready line has no valid \"%1\" port").arg(QLatin1String(f.key)));
        }
        *f.port = static_cast<quint16>(number);
    }
    // The setup programs' plain port is there only when asked for.
    const QJsonValue plain = doc.object().value(QLatin1String("plainHttp"));
    // Only a missing key is undefined. An explicit null counts as given and is refused below.
    if (!plain.isUndefined()) {
        const double number = plain.toDouble(-1);
        if (!plain.isDouble() || number < 1 || number > 65535 || number != static_cast<int>(number)) {
            return Fail(error, QStringLiteral("the ready line has no valid \"plainHttp\" port"));
        }
        ports.plainHttp = static_cast<quint16>(number);
    }
    const QJsonValue rtsig = doc.object().value(QLatin1String("rtsig"));
    if (!rtsig.isUndefined()) {
        const double number = rtsig.toDouble(-1);
        if (!rtsig.isDouble() || number < 1 || number > 65535 || number != static_cast<int>(number)) {
            return Fail(error, QStringLiteral("the ready line has no valid \"rtsig\" port"));
        }
        ports.rtsig = static_cast<quint16>(number);
    }
    *out = ports;
    return true;
}

// Checks the two ports that it cannot do without and the CA file before anything is stored, then
// runs the writers that the settings call for. A port of 0 or an empty dataDir skips the steps
// that depend on it. Nothing is undone on failure, but the call can be repeated with corrected
// settings.
bool Write(const Settings& settings, QString* error)
{
    if (settings.ports.signalling == 0 || settings.ports.http == 0) {
        return Fail(error, QStringLiteral("no signalling or http port"));
    }
    // Caught here, before the path is stored in the profile for others to use.
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable()) {
        return Fail(error, QStringLiteral("cannot read the CA file %1").arg(settings.caFile));
    }
    if (!WriteCommon(settings, error)) {
        return false;
    }
    if (settings.ports.media != 0 && !WriteEngine(settings, error)) {
        return false;
    }
    // This step and the next two work in dataDir. WriteReport needs seed.json there, so a folder
    // without it ends the run before the character service and the salt.
    if (!settings.dataDir.isEmpty() && !WriteReport(settings, error)) {
        return false;
    }
    if (!settings.dataDir.isEmpty() && !WriteCharacterService(settings, error)) {
        return false;
    }
    if (!settings.dataDir.isEmpty() && !HandOverNoticeSalt(settings, error)) {
        return false;
    }
    // Without this port the [Setup] group is left alone, including the HTTPS entries that a CA
    // file would allow.
    if (settings.ports.plainHttp != 0 && !WriteSetup(settings, error)) {
        return false;
    }
    QZ_LOG_FN("standin::Write", LogLevel::Info,
              QStringLiteral("settings for the stand-in at signalling %1, http %2, media %3")
                  .arg(settings.ports.signalling)
                  .arg(settings.ports.http)
                  .arg(settings.ports.media));
    return true;
}

// Makes the profile's folders under homeDir and returns the variables that point a program at
// them. The environment of the running process is not changed; applying out is up to the caller.
// Each value in the list is treated as a folder and made, so a variable of another kind cannot
// simply be added. out is set only once all the folders are there.
bool PrepareProfile(const QString& homeDir, Environment* out, QString* error)
{
    // Made absolute because the values are for programs with working folders of their own, and the
    // XDG rules have relative paths ignored.
    const QString home = QDir(homeDir).absolutePath();
    // XDG asks for this mode, 0700, on the runtime folder; here the other folders get it as well.
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    Environment env = {
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
        {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
        {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
        {QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime")},
        {QString::fromLatin1(AppPaths::kCommonDataEnv), home + QStringLiteral("/.local/share/Tavlo/common")},
    };
    for (const auto& entry : env) {
        if (!MakeDir(entry.second, ownerOnly, error)) {
            return false;
        }
    }
    *out = env;
    return true;
}

} // namespace standin
