#pragma once

#include "strategy/CmdAsynTaskCtrlThread.h"
#include "strategy/StrunaCallbacks.h"
#include "strategy/http_communicator.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct cJSON;

struct StrategyItem
{
    uint32_t id = 0;
    uint32_t sid = 0;
    std::string sname;
    std::string conditionGroup;
    std::string strategyPath;
    int32_t enabled = 0;
    uint32_t expireDate = 0;
    std::string name;
    std::string lastUpdate;
    std::string content;
    std::string forClient;
    int32_t priority = 0;
};

struct ConditionItem
{
    uint32_t id = 0;
    uint32_t typeID = 0;
    std::string typeName;
    std::string value;
    std::string op; // the "operator" member
    float probability = 1.0f;
    std::string lastUpdate;
};

// The strategy engine's core: the strategy and condition lists on disk and
// in memory, the choice of a strategy for the signed-in user, and the update
// cycle (change commands -> list downloads -> merge -> sub-strategy files).
//
// Threads: built on a thread that runs a Qt event loop (download replies
// arrive there). Lookups from any thread. Loads run as tasks on the command
// thread, under storeMutex. Lock order: STRUNAManager's condition lock, then
// storeMutex.
class StrunaPlusManager : public QObject,
                          public socket_communicator_callback,
                          public CmdAsynTaskCtrlThreadRunable
{
    Q_OBJECT
public:
    // The one the exported wrapper forwards to; its folder comes from the
    // per-user product folder.
    static StrunaPlusManager& Instance();

    // How files are fetched: (url, destination, task id, user data tag).
    // The default hands them to DownloadManager with this object as receiver.
    using Downloader =
        std::function<void(const QString& url, const QString& path, unsigned long taskId, int tag)>;

    // An engine over its own folder; loads what is there.
    explicit StrunaPlusManager(const QString& savePath, Downloader downloader = nullptr);
    ~StrunaPlusManager() override;

    // Also reads the present files of strategies meant for this client type
    // that the start-up load passed over while the type was still unknown.
    void SetClientType(int type);
    void SetUserId(uint64_t id) { m_userId = id; }

    // --- store (callers hold storeMutex, except during construction) ---
    void LoadStrategyFile(bool fromTemp);
    void LoadConditionFile();
    void LoadSubStrategy(uint32_t id);
    bool SubStrategyFileExists(const StrategyItem& item) const;
    void DownloadSubStrategy(const StrategyItem& item, const std::string& oldPath);
    QString MakeStaticUrl(const std::string& path) const;

    // The local file name of a sub-strategy: the last segment of the
    // decoded URL path. False for names that would leave the folder ("",
    // ".", "..", separators, control characters).
    static bool SubStrategyFileName(const std::string& strategyPath, QString& name);

    // --- selection ---
    std::string GetStrategyInfo(const char* name, const char* conditionText, bool& matched);
    static bool CompareCondition(const std::string& userValue, const std::string& conditionValue,
                                 const std::string& op);
    static int64_t VersionToNumber(const std::string& text, const std::string& separator, bool& ok);
    static std::vector<std::string> SplitString(const std::string& text, const std::string& separator);

    // --- push channel and update cycle ---
    bool StartHttpNotify();
    void StopHttpNotify();
    bool Login(int64_t userId, const char* name);
    bool Connect(std::string host, int port);
    void Disconnect();

    void OnNotifyCommand(const std::shared_ptr<socket_cmd_base>& command, const char* text) override;
    void OnConnectStateChanged(int state) override { Q_UNUSED(state); }
    int RunCommand(const std::shared_ptr<socket_cmd_base>& command) override;

    void LoadStrategyTask(bool fromTemp);
    void LoadConditionTask();
    void LoadSubStrategyTask(uint32_t id, bool downloaded);

    // --- inspection ---
    QString SavePath() const { return m_savePath; }
    QString SubFolder() const { return m_subFolder; }
    std::map<uint32_t, StrategyItem> Strategies();
    std::map<uint32_t, ConditionItem> Conditions();
    size_t CachedNames();
    // List loads (strategy or condition) run by tasks so far.
    int CompletedListLoads() const { return m_completedListLoads.load(); }
    CmdAsynTaskCtrlThread& CommandThread() { return m_commandThread; }
    http_communicator& PushChannel() { return m_pushChannel; }

    static constexpr int kTagStrategyList = 0xff003e;
    static constexpr int kTagConditionList = 0xff0040;
    static constexpr int kTagForced = 0xff0042;
    static constexpr int kTagSubStrategy = 0xefef;
    static constexpr unsigned long kForcedStrategyTask = 0xfff00;
    static constexpr unsigned long kForcedConditionTask = 0xfff01;
    static constexpr int kDownloadTimeoutMs = 10000;

public slots:
    void OnDownloadResponse(unsigned long id, bool bok, QString str, QVariant var);

private:
    bool AcceptDownloadedList(const QString& tempName, const QString& listName);
    void ParseStrategyList(const cJSON* root, bool fromTemp);
    void ParseConditionList(const cJSON* root);
    std::string SelectStrategy(const std::vector<const StrategyItem*>& candidates, const cJSON* condition);
    float Draw() const;
    void StartDownload(const QString& url, const QString& path, unsigned long taskId, int tag);
    void DownloadStrategyFile(const std::string& path, unsigned long taskId, int tag);
    void DownloadConditionFile(const std::string& path, unsigned long taskId, int tag);

    QString m_savePath;
    QString m_subFolder;
    std::map<uint32_t, StrategyItem> m_strategies;
    std::map<uint32_t, ConditionItem> m_conditions;
    std::map<std::string, std::vector<const StrategyItem*>> m_nameCache;
    // Old sub-strategy file of a changed strategy, dropped once the new one
    // has arrived (or the fetch failed, so the next list fetches it again).
    std::map<uint32_t, QString> m_replacedSubFiles;
    std::atomic<int> m_clientType{0};
    std::atomic<uint64_t> m_userId{0};
    std::mutex m_storeMutex;
    std::atomic<int> m_completedListLoads{0};

    const int m_transportMode = 1; // HTTP notify
    Downloader m_downloader;
    CmdAsynTaskCtrlThread m_commandThread;
    http_communicator m_pushChannel;
    int64_t m_loginUserId = 0;
    std::string m_loginName;
};
