// qzemoji-probe --user student1: the emoji catalogue as a host program keeps
// it, asked with the account's token from TAVLO_PROBE_TOKEN. Asks the stand-in of the client's settings
// (scripts/demo) for the list, registers it, downloads and unpacks each package into the per-user cache
// folder ("<product folder>/emoji", or --folder) and prints each package's id and name with "complete" once
// its cover, page and script are there.
#include "bus/CallbackDelegate.h"
#include "com/Object.h"
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "emoji/QZEmoji.h"
#include "http/HttpSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>
#include <set>

namespace {

// Limits the whole run, not the wait for one package: the timer is started once and progress does
// not restart it. It stays below the 60 seconds the test allows, so the probe can still say why it
// ended.
constexpr int kTimeoutMs = 30000;

void Print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Output into a pipe is buffered in blocks; the flush lets a reader see each line while
    // downloads still run.
    std::fflush(stdout);
}

int Refuse(const QString& why)
{
    std::fputs(qPrintable(QStringLiteral("qzemoji-probe: %1\n").arg(why)), stderr);
    return 1;
}

// The host's owner object: nothing but an identity the manager holds.
class Owner : public com::ObjectRoot, public com::IUnknown
{
public:
    using Interfaces = com::InterfaceMap<com::IUnknown>;
};

// Follows one run through the bus: the list's answer registers the packages, each download start
// adds an id to m_pending, each finished cache takes it out, and the empty set triggers the
// listing and the exit.
class Probe : public QObject
{
public:
    explicit Probe(IQZEmojiManager* manager) : m_manager(manager)
    {
        auto* bus = CallbackDelegate::GetInstance();
        bus->RegisterMultiDelegateCallBack(emoji::kOnResponseList, this, &Probe::OnList);
        bus->RegisterMultiDelegateCallBack(emoji::kOnCacheComplete, this, &Probe::OnCached);
        bus->RegisterMultiDelegateCallBack(emoji::kOnDownloadStart, this, &Probe::OnStart);
    }
    ~Probe() override
    {
        // The bus was given this object's address, so the names here must stay the same three the
        // constructor registered.
        auto* bus = CallbackDelegate::GetInstance();
        for (const char* name : {emoji::kOnResponseList, emoji::kOnCacheComplete, emoji::kOnDownloadStart}) {
            bus->UnregisterMultiDelegateCallBack(name, this);
        }
    }

private:
    void OnList(bool ok, QByteArray body)
    {
        auto* helper = dynamic_cast<IQZEmojiHelper*>(m_manager);
        com::IObjectArray* list = nullptr;
        // A failed request is not parsed, because ok is tested first. On success list is a
        // reference this method owns and releases once the manager has taken the update.
        if (!ok || !helper->ParseEmojiList(body.constData(), &list)) {
            Print(QStringLiteral("the list did not come: %1").arg(QString::fromUtf8(body.left(200))));
            QCoreApplication::exit(1);
            return;
        }
        const com::HRESULT hr = helper->UpdateEmojiList(list);
        list->Release();
        Print(QStringLiteral("list registered (%1)").arg(hr));
        // If no package had to be downloaded, no OnCached will follow to end the run, so the end
        // is tested here too. With downloads already reported as started, this returns at once.
        PrintDone();
    }
    void OnStart(quint32 id) { m_pending.insert(id); }
    void OnCached(bool unpacked, quint32 id)
    {
        // A package that failed to unpack leaves the set as well; otherwise the run would last
        // until the timeout.
        m_pending.erase(id);
        if (!unpacked) {
            Print(QStringLiteral("%1 not unpacked").arg(id));
        }
        PrintDone();
    }
    void PrintDone()
    {
        // With packages 1 and 2 started, the end of 1 leaves {2} and returns here; the end of 2
        // empties the set and the listing is printed.
        if (!m_pending.empty()) {
            return;
        }
        com::IObjectArray* all = nullptr;
        std::uint32_t count = 0;
        if (!m_manager->GetEmojiList(&all) || com::Failed(all->GetCount(&count))) {
            QCoreApplication::exit(1);
            return;
        }
        int missing = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            IEmoji* record = nullptr;
            if (com::Failed(all->GetAt(i, IEmoji::kIid, reinterpret_cast<void**>(&record)))) {
                continue;
            }
            const bool complete = record->IsComplete(1);
            // One incomplete record is enough to make the exit code 1.
            missing += complete ? 0 : 1;
            Print(QStringLiteral("%1 %2 (%3) v%4 %5")
                      .arg(record->GetId())
                      .arg(QString::fromUtf16(record->GetName(0)), QString::fromUtf16(record->GetName(1)))
                      .arg(record->GetVersion())
                      .arg(complete ? QStringLiteral("complete") : QStringLiteral("incomplete")));
            record->Release();
        }
        all->Release();
        QCoreApplication::exit(missing == 0 ? 0 : 1);
    }

    IQZEmojiManager* m_manager;
    std::set<quint32> m_pending;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The seed account (student1)."),
                                  QStringLiteral("name"), QStringLiteral("student1"));
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("The cache folder."),
                                          QStringLiteral("path"));
    parser.addOption(user);
    parser.addOption(folderOption);
    parser.process(app);

    const QString name = parser.value(user);
    // Letters, digits and underscores pass, as in student1; a name such as "a b" is refused.
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")))) {
        return Refuse(QStringLiteral("--user names a seed account"));
    }
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    // Must come before the list request, which is the first one sent. Without a configured bundle
    // the HTTP settings stay as they are.
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    const QString host = ConfigManager::GetInstance()->GetHostName(HOST_MAIN);
    if (host.isEmpty()) {
        return Refuse(QStringLiteral("no main host: are the client's settings written (scripts/demo)?"));
    }
    // The account's own token from the stand-in's seed, handed over in the
    // environment, off the command line.
    const QString token = qEnvironmentVariable("TAVLO_PROBE_TOKEN");
    if (token.isEmpty()) {
        return Refuse(
            QStringLiteral("TAVLO_PROBE_TOKEN holds no token of the account (scripts/demo sets it)"));
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    query.addQueryItem(QStringLiteral("ssoToken"), QString());
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("en"));
    const QString url = ConfigManager::GetUrlScheme(host) + host +
                        QStringLiteral("/Expression/getEmojiList?") + query.toString(QUrl::FullyEncoded);

    const QString folder = parser.isSet(folderOption) ? parser.value(folderOption)
                                                      : AppPaths::UserDataDir() + QStringLiteral("/emoji");
    IQZEmojiManager* manager = EmojiObjManager::s_EmojiManagerInstance();
    com::ComObject<Owner>* owner = nullptr;
    com::ComObject<Owner>::CreateInstance(&owner);
    // Holds the new object while the manager is given it; the Release below drops this reference,
    // and from then on the object lives by the manager's hold.
    owner->AddRef();
    EmojiObjManager::s_SetEmojiManagerOwner(owner);
    owner->Release();
    if (!manager->Initialize(folder.toStdU16String().c_str(), nullptr)) {
        return Refuse(QStringLiteral("the cache folder %1 cannot be used").arg(folder));
    }
    Print(QStringLiteral("cache folder %1").arg(folder));
    // Registers the callbacks before the request goes out, so that no answer can come before there
    // is a listener.
    Probe probe(manager);
    if (!dynamic_cast<IQZEmojiHelper*>(manager)->QueryEmojiList(url.toStdU16String().c_str())) {
        return Refuse(QStringLiteral("the list request was refused"));
    }
    // Fires only inside the event loop, so it also ends a run in which no callback ever comes.
    QTimer::singleShot(kTimeoutMs, &app, []() {
        Print(QStringLiteral("no answer within %1 ms").arg(kTimeoutMs));
        QCoreApplication::exit(1);
    });
    // The code is the one given to exit by OnList, PrintDone or the timer. The manager is shut
    // down after the loop has ended, while probe is still alive.
    const int code = app.exec();
    manager->Uninitialize();
    return code;
}
