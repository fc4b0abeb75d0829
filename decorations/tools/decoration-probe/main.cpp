// decoration-probe --user teacher1: the decoration catalogue as the room's
// decoration model fills it, asked with the account's token from
// TAVLO_PROBE_TOKEN. Builds the list address for the seed account
// from the client's settings, asks for the list, downloads each package into
// the per-user cache folder, loads and registers it, and prints each group
// and item with its id, kind and whether it loaded.
#include "bus/CallbackDelegate.h"
#include "com/Result.h"
#include "config/IniManager.h"
#include "decorations/DecorationManager.h"
#include "http/DownloadManager.h"
#include "http/HttpSettings.h"
#include "jsontext/JsonText.h"
#include "records/QZCourseQZ.h"
#include "records/QZUser.h"
#include "urls/QZUrlManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>
#include <map>
#include <thread>

namespace {

// Used twice: as the limit handed to each download, and as the limit for the whole run, list and
// downloads together.
constexpr int kTimeoutMs = 30000;

// A known account: the name is matched against --user, the relId goes into the sign-in form.
struct Account
{
    const char* name;
    quint64 relId;
};

const Account kAccounts[] = {{"teacher1", 10001}};

// Flushes after each line, so progress shows at once even when the output is piped.
void Print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Returns the exit code 1, so that main can report and leave in a single return statement.
int Refuse(const QString& why)
{
    std::fputs(qPrintable(QStringLiteral("decoration-probe: %1\n").arg(why)), stderr);
    return 1;
}

// Follows one run from the list reply to the exit code. TakeList records the items and starts
// their downloads, OnDownloadResponse ticks them off one by one, and the last one calls Report.
// The event loop ends through QCoreApplication::exit in TakeList or Report, or through the timer
// in main.
class Probe : public QObject
{
    Q_OBJECT

public:
    // Subscribes on construction, so the probe has to exist before the query starts or the reply
    // could be missed.
    explicit Probe(QString folder) : m_folder(std::move(folder))
    {
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnResponseList, this,
                                                                       &Probe::OnResponseList);
    }
    // Unsubscribes, so that a later announcement does not call into a destroyed object.
    ~Probe() override
    {
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnResponseList, this);
    }

    // Announced on the manager's thread: taken over to this one.
    void OnResponseList(bool ok, QByteArray body)
    {
        // The lambda holds its own copy of the body, which is read only after this call has
        // returned. Being queued, a reply that comes before app.exec waits for the loop, where the
        // exit calls take effect.
        QMetaObject::invokeMethod(
            this, [this, ok, body]() { TakeList(ok, body); }, Qt::QueuedConnection);
    }

public slots:
    void OnDownloadResponse(unsigned long, bool ok, QString path, QVariant userData)
    {
        // The user data is the list id that TakeList passed along with the download; it ties the
        // answer to its item.
        Item& item = m_items[userData.toLongLong()];
        if (ok) {
            std::shared_ptr<IDecoration> record;
            IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
            const com::HRESULT loaded = manager.LoadPackage(path.toStdU16String().c_str(), 0, record);
            if (loaded == com::S_OK) {
                manager.AddDecoration(record, true);
                item.kind = record->GetKind();
                // Only a single decoration has an overlay kind; for others the style stays 0.
                if (auto single = std::dynamic_pointer_cast<IDecorationSingle>(record)) {
                    item.style = single->GetOverlayKind();
                }
                // The id inside the package must equal the id in the list. A package with id 15
                // listed under 12 is registered, yet its item counts as not loaded.
                item.loaded = record->GetId() == static_cast<std::uint64_t>(userData.toLongLong());
            }
        }
        // Set on failure too, otherwise one failed download would keep the report from ever being
        // printed.
        item.done = true;
        // With three items, the first two answers stop at an unfinished entry and return; the
        // third finds all done and goes on to the report.
        for (const auto& entry : m_items) {
            if (!entry.second.done) {
                return;
            }
        }
        Report();
    }

private:
    // State of one listed package. TakeList fills group and name by position, so they must stay
    // the first two members.
    struct Item
    {
        QString group;
        QString name;
        int kind = 0;
        int style = 0;
        bool loaded = false;
        bool done = false;
    };

    // Reads the reply: code must be 1, and the groups are the array at res.data, each with its
    // items in its own data array.
    void TakeList(bool ok, const QByteArray& body)
    {
        const QJsonObject reply = jsontext::Parse(body).object();
        // A missing code reads as 0, so a body without one is refused as well.
        if (!ok || reply.value(QStringLiteral("code")).toInt() != 1) {
            Print(QStringLiteral("list refused: %1").arg(QString::fromUtf8(body.left(200))));
            QCoreApplication::exit(1);
            return;
        }
        const QJsonArray groups =
            reply.value(QStringLiteral("res")).toObject().value(QStringLiteral("data")).toArray();
        for (const QJsonValue& groupValue : groups) {
            const QJsonObject group = groupValue.toObject();
            const QString groupName = QStringLiteral("group %1 %2")
                                          .arg(group.value(QStringLiteral("gid")).toVariant().toString(),
                                               group.value(QStringLiteral("en_name")).toString());
            for (const QJsonValue& itemValue : group.value(QStringLiteral("data")).toArray()) {
                const QJsonObject data = itemValue.toObject();
                // Going through a variant accepts the id both as a JSON number and as a string of
                // digits.
                const qint64 id = data.value(QStringLiteral("id")).toVariant().toLongLong();
                const QString url = data.value(QStringLiteral("zip_url")).toString();
                const QString file = QUrl(url).fileName();
                // The name from the address becomes a file name in the cache folder, so only a
                // plain one is taken. The entry is skipped before it is recorded, so the report
                // does not wait for a download that never starts.
                if (!decorations::IsPlainName(file)) {
                    continue;
                }
                // Recorded before the download is requested, so that its answer finds the item.
                m_items[id] = {groupName, data.value(QStringLiteral("en_name")).toString()};
                m_order.push_back(id);
                DownloadManager::GetInstance()->DownloadToFile(url, QDir(m_folder).filePath(file), kTimeoutMs,
                                                               0, this, QVariant(id), false);
            }
        }
        // With nothing recorded no download will answer and Report would never run, so the run
        // ends here. This also covers a list whose names were all skipped.
        if (m_items.empty()) {
            Print(QStringLiteral("the list holds no packages"));
            QCoreApplication::exit(1);
        }
    }

    // Goes through m_order to print in the order of the list, since the map is sorted by id. A
    // group heading is printed whenever the group differs from that of the item before.
    void Report()
    {
        QString group;
        bool all = true;
        for (const qint64 id : m_order) {
            const Item& item = m_items[id];
            if (item.group != group) {
                group = item.group;
                Print(group);
            }
            Print(QStringLiteral("  item %1 %2 kind %3 style %4 %5")
                      .arg(id)
                      .arg(item.name)
                      .arg(item.kind)
                      .arg(item.style)
                      .arg(item.loaded ? QStringLiteral("loaded") : QStringLiteral("not loaded")));
            all = all && item.loaded;
        }
        // This is the manager's own count, which can differ from the number of items listed.
        Print(QStringLiteral("cache folder %1: %2 packages registered")
                  .arg(m_folder)
                  .arg(DecorationObjManager::InstanceDecorationManager().GetDecorationCount()));
        // Exit code 0 needs every listed item loaded; one failure makes it 1.
        QCoreApplication::exit(all ? 0 : 1);
    }

    QString m_folder;
    // Keyed by the id from the list, which is also the user data of the download.
    std::map<qint64, Item> m_items;
    // The ids in the order the list gave them, for the report.
    std::vector<qint64> m_order;
};

} // namespace

// Checks account, token and settings first, each failure leaving with 1 before the event loop
// starts. Then it prepares the manager, creates the probe, starts the query and waits in the loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The seed account (teacher1)."),
                                  QStringLiteral("name"), QStringLiteral("teacher1"));
    parser.addOption(user);
    const QCommandLineOption lesson(QStringLiteral("class"),
                                    QStringLiteral("The account's seed class (900001)."),
                                    QStringLiteral("id"), QStringLiteral("900001"));
    parser.addOption(lesson);
    parser.process(app);

    const Account* account = nullptr;
    for (const Account& known : kAccounts) {
        if (parser.value(user) == QLatin1String(known.name)) {
            account = &known;
        }
    }
    if (account == nullptr) {
        return Refuse(QStringLiteral("--user names a seed teacher: teacher1"));
    }
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    // Without a configured bundle the HTTP settings are left as they are.
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    // The teacher form of the sign-in reply, with the account's own token
    // from the stand-in's seed, handed over in the environment.
    const QString token = qEnvironmentVariable("TAVLO_PROBE_TOKEN");
    if (token.isEmpty()) {
        return Refuse(
            QStringLiteral("TAVLO_PROBE_TOKEN holds no token of the account (scripts/demo sets it)"));
    }
    QZUser signedIn;
    const QJsonObject form{{"nickName", QString::fromLatin1(account->name)},
                           {"userImg", QString()},
                           {"type", QStringLiteral("tea")},
                           {"chatToken", token},
                           {"relId", static_cast<double>(account->relId)},
                           {"roleStyle", 1}};
    if (!signedIn.ParseUserInfo(form)) {
        return Refuse(QStringLiteral("the account's form does not read"));
    }
    // Left as constructed; the class id is put into the finished address below instead.
    QZCourseQZ course;
    QString url;
    QZUrlManager::GetInstance()->GetVideoDecorateListUrl(&signedIn, &course, url);
    if (url.isEmpty()) {
        return Refuse(QStringLiteral("no list address: are the client's settings written (scripts/demo)?"));
    }
    // The class as the room has it once entered.
    QUrl address(url);
    QUrlQuery query(address);
    // Removing first leaves exactly one classId in the query, whether or not the built address had
    // one.
    query.removeAllQueryItems(QStringLiteral("classId"));
    query.addQueryItem(QStringLiteral("classId"), parser.value(lesson));
    address.setQuery(query);
    url = address.toString(QUrl::FullyEncoded);

    IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
    const QString folder = IniManager::GetVideoDecorateSaveFolder();
    // Comes before the count below and before any package is loaded; the downloads go to the same
    // folder.
    manager.Init(folder.toStdU16String().c_str());
    Print(QStringLiteral("cache folder %1: %2 packages there already")
              .arg(folder)
              .arg(manager.GetDecorationCount()));
    Probe probe(folder);
    // The list query belongs to a separate interface, so the manager is asked whether it offers
    // it.
    auto* helper = dynamic_cast<IDecorationHelper*>(&manager);
    if (helper == nullptr) {
        return Refuse(QStringLiteral("the manager has no list query"));
    }
    // As the room's model does: from a worker it leaves behind.
    const std::u16string listUrl = url.toStdU16String();
    // The detached thread may outlast this scope, so it holds its own copy of the address.
    std::thread([helper, listUrl]() { helper->QueryDecorationList(listUrl.c_str()); }).detach();
    // Runs on the event loop and ends the run with 1 if the list or a download is still
    // outstanding.
    QTimer::singleShot(kTimeoutMs, &app, []() {
        Print(QStringLiteral("no answer within %1 ms").arg(kTimeoutMs));
        QCoreApplication::exit(1);
    });
    // Returns the code given to exit, which becomes the result of the program once the manager is
    // shut down.
    const int code = app.exec();
    manager.Uninit();
    return code;
}

#include "main.moc"
