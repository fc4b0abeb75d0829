#include "strategy/StrunaPlusManager.h"

#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "strategy/StrunaCommands.h"
#include "strategy/StrunaSettings.h"
#include "thread/ThreadAffinity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cctype>
#include <cjson/cJSON.h>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>

namespace {

const QString kStrategyFile = QStringLiteral("Strategy.json");
const QString kStrategyTempFile = QStringLiteral("StrategyTemp.json");
const QString kConditionFile = QStringLiteral("Condition.json");
const QString kConditionTempFile = QStringLiteral("ConditionTemp.json");

struct JsonDoc
{
    explicit JsonDoc(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~JsonDoc() { cJSON_Delete(root); }
    JsonDoc(const JsonDoc&) = delete;
    JsonDoc& operator=(const JsonDoc&) = delete;
    cJSON* root = nullptr;
};

// The file's bytes up to the first NUL; false when it cannot be opened or
// is empty.
bool ReadWhole(const QString& path, std::string& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1) {
        return false;
    }
    QByteArray data = file.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0) {
        data.truncate(nul);
    }
    out = data.toStdString();
    return true;
}

// Leading decimal integer as atoi reads it (blanks, sign, digits), held
// at the 64-bit limits instead of overflowing.
int64_t LeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative) {
        return value == limit ? std::numeric_limits<int64_t>::min() : -int64_t(value);
    }
    return int64_t(value);
}

bool ReadStrategyItem(const cJSON* element, StrategyItem& item)
{
    if (!StrunaJson::ReadUInt32(element, "id", item.id)) {
        return false;
    }
    StrunaJson::ReadUInt32(element, "sid", item.sid);
    StrunaJson::ReadText(element, "sname", item.sname);
    StrunaJson::ReadText(element, "conditionGroup", item.conditionGroup);
    StrunaJson::ReadText(element, "strategyPath", item.strategyPath);
    StrunaJson::ReadInt32(element, "enabled", item.enabled);
    StrunaJson::ReadUInt32(element, "expireDate", item.expireDate);
    StrunaJson::ReadText(element, "name", item.name);
    StrunaJson::ReadText(element, "lastUpdate", item.lastUpdate);
    StrunaJson::ReadText(element, "forClient", item.forClient);
    StrunaJson::ReadInt32(element, "priority", item.priority);
    return true;
}

bool ReadConditionItem(const cJSON* element, ConditionItem& item)
{
    if (!StrunaJson::ReadUInt32(element, "id", item.id)) {
        return false;
    }
    StrunaJson::ReadUInt32(element, "typeID", item.typeID);
    StrunaJson::ReadText(element, "typeName", item.typeName);
    StrunaJson::ReadText(element, "value", item.value);
    StrunaJson::ReadText(element, "operator", item.op);
    StrunaJson::ReadFloat(element, "probability", item.probability);
    StrunaJson::ReadText(element, "lastUpdate", item.lastUpdate);
    return true;
}

} // namespace

// ----------------------------------------------------------------- lifecycle

StrunaPlusManager& StrunaPlusManager::Instance()
{
    static StrunaPlusManager instance(IniManager::GetSTRUNA2SavePath());
    return instance;
}

StrunaPlusManager::StrunaPlusManager(const QString& savePath, Downloader downloader)
    : m_savePath(savePath), m_downloader(std::move(downloader)), m_commandThread(this)
{
    if (!m_savePath.endsWith(QLatin1Char('/'))) {
        m_savePath += QLatin1Char('/');
    }
    m_subFolder = m_savePath + QStringLiteral("sub/");
    if (!m_downloader) {
        m_downloader = [this](const QString& url, const QString& path, unsigned long taskId, int tag) {
            // Submitted from this object's thread so the reply bridge lives
            // where an event loop runs.
            RunOnObjectThread(this, [this, url, path, taskId, tag] {
                DownloadManager::GetInstance()->DownloadToFile(url, path, kDownloadTimeoutMs, taskId, this,
                                                               QVariant(tag), false);
            });
        };
    }
    QDir().mkpath(m_savePath);
    QDir().mkpath(m_subFolder);
    LoadStrategyFile(false);
    LoadConditionFile();
}

StrunaPlusManager::~StrunaPlusManager()
{
    StopHttpNotify();
}

void StrunaPlusManager::SetClientType(int type)
{
    if (m_clientType.exchange(type) == type || type == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_storeMutex);
    for (auto& entry : m_strategies) {
        const StrategyItem& item = entry.second;
        if (item.content.empty() && !item.forClient.empty() && LeadingInteger(item.forClient) == type &&
            SubStrategyFileExists(item)) {
            LoadSubStrategy(entry.first);
        }
    }
}

std::map<uint32_t, StrategyItem> StrunaPlusManager::Strategies()
{
    std::lock_guard<std::mutex> guard(m_storeMutex);
    return m_strategies;
}

std::map<uint32_t, ConditionItem> StrunaPlusManager::Conditions()
{
    std::lock_guard<std::mutex> guard(m_storeMutex);
    return m_conditions;
}

size_t StrunaPlusManager::CachedNames()
{
    std::lock_guard<std::mutex> guard(m_storeMutex);
    return m_nameCache.size();
}

// --------------------------------------------------------------------- store

bool StrunaPlusManager::SubStrategyFileName(const std::string& strategyPath, QString& name)
{
    const QUrl url(QString::fromUtf8(strategyPath.c_str()), QUrl::TolerantMode);
    const QString path = url.path(QUrl::FullyDecoded);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : last) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    name = last;
    return true;
}

QString StrunaPlusManager::MakeStaticUrl(const std::string& path) const
{
    const std::string rest = path.size() > 9 ? path.substr(9) : std::string();
    return StrunaSettings::StaticBaseUrl() + QString::fromUtf8(rest.c_str());
}

bool StrunaPlusManager::SubStrategyFileExists(const StrategyItem& item) const
{
    QString name;
    return SubStrategyFileName(item.strategyPath, name) && QFileInfo::exists(m_subFolder + name);
}

bool StrunaPlusManager::AcceptDownloadedList(const QString& tempName, const QString& listName)
{
    const QString temp = m_savePath + tempName;
    std::string text;
    if (!ReadWhole(temp, text)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 cannot be read").arg(tempName));
        return false;
    }
    JsonDoc doc(text);
    int64_t code = -1;
    const cJSON* codeItem = StrunaJson::Member(doc.root, "code");
    if (!cJSON_IsObject(doc.root) || !cJSON_IsNumber(codeItem) ||
        !StrunaJson::NumberToInt64(codeItem->valuedouble, code) || code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 refused: not JSON or code is not 0").arg(tempName));
        return false;
    }
    // A list without its array would leave the next start with nothing.
    if (!cJSON_IsArray(StrunaJson::Member(doc.root, "data"))) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 refused: data is not an array").arg(tempName));
        return false;
    }
    // rename() replaces the old list in one step: there is never a moment
    // without a list on disk.
    const QString list = m_savePath + listName;
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(list).constData()) != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 could not replace %2").arg(tempName, listName));
        return false;
    }
    return true;
}

void StrunaPlusManager::LoadStrategyFile(bool fromTemp)
{
    if (fromTemp && !AcceptDownloadedList(kStrategyTempFile, kStrategyFile)) {
        return;
    }
    std::string text;
    if (!ReadWhole(m_savePath + kStrategyFile, text)) {
        return;
    }
    JsonDoc doc(text);
    if (!doc.root) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Strategy.json is not JSON"));
        return;
    }
    ParseStrategyList(doc.root, fromTemp);
}

void StrunaPlusManager::LoadConditionFile()
{
    if (QFileInfo::exists(m_savePath + kConditionTempFile)) {
        AcceptDownloadedList(kConditionTempFile, kConditionFile);
    }
    std::string text;
    if (!ReadWhole(m_savePath + kConditionFile, text)) {
        return;
    }
    JsonDoc doc(text);
    if (!doc.root) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Condition.json is not JSON"));
        return;
    }
    ParseConditionList(doc.root);
}

void StrunaPlusManager::ParseStrategyList(const cJSON* root, bool fromTemp)
{
    const cJSON* data = StrunaJson::Member(root, "data");
    if (!cJSON_IsArray(data)) {
        return;
    }
    m_nameCache.clear();
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, data)
    {
        if (cJSON_IsNull(element)) {
            continue;
        }
        StrategyItem item;
        if (!cJSON_IsObject(element) || !ReadStrategyItem(element, item)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("strategy element without an id skipped"));
            continue;
        }
        const int64_t forClient = item.forClient.empty() ? 0 : LeadingInteger(item.forClient);
        if (forClient != 0 && forClient != m_clientType) {
            m_strategies[item.id] = item;
            continue;
        }
        QString fileName;
        if (!SubStrategyFileName(item.strategyPath, fileName)) {
            // Keeps whatever the id held before.
            QZ_LOG(LogLevel::Plain, QStringLiteral("strategy %1 refused: bad sub-strategy path %2")
                                        .arg(item.id)
                                        .arg(QString::fromUtf8(item.strategyPath.c_str())));
            continue;
        }
        auto existing = m_strategies.find(item.id);
        if (existing != m_strategies.end()) {
            const StrategyItem& old = existing->second;
            // Until the new file has arrived, lookups keep the old node.
            item.content = old.content;
            if (old.lastUpdate != item.lastUpdate || !SubStrategyFileExists(item)) {
                DownloadSubStrategy(item, old.strategyPath);
            }
            existing->second = item;
        } else if (fromTemp) {
            DownloadSubStrategy(item, std::string());
            m_strategies[item.id] = item;
        } else {
            const bool present = SubStrategyFileExists(item);
            m_strategies[item.id] = item;
            if (present) {
                LoadSubStrategy(item.id);
            }
        }
    }
}

void StrunaPlusManager::ParseConditionList(const cJSON* root)
{
    const cJSON* data = StrunaJson::Member(root, "data");
    if (!cJSON_IsArray(data) || cJSON_GetArraySize(data) == 0) {
        return;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, data)
    {
        if (cJSON_IsNull(element)) {
            continue;
        }
        ConditionItem item;
        if (!cJSON_IsObject(element) || !ReadConditionItem(element, item)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("condition element without an id skipped"));
            continue;
        }
        m_conditions[item.id] = item;
    }
}

void StrunaPlusManager::LoadSubStrategy(uint32_t id)
{
    auto it = m_strategies.find(id);
    if (it == m_strategies.end()) {
        return;
    }
    QString name;
    if (!SubStrategyFileName(it->second.strategyPath, name) || !QFileInfo(m_subFolder).isDir()) {
        return;
    }
    std::string text;
    if (ReadWhole(m_subFolder + name, text)) {
        it->second.content = text;
    }
}

void StrunaPlusManager::DownloadSubStrategy(const StrategyItem& item, const std::string& oldPath)
{
    QString newName;
    if (!SubStrategyFileName(item.strategyPath, newName)) {
        return;
    }
    QString oldName;
    if (!oldPath.empty() && SubStrategyFileName(oldPath, oldName)) {
        m_replacedSubFiles[item.id] = oldName;
    }
    StartDownload(MakeStaticUrl(item.strategyPath), m_subFolder + newName, item.id, kTagSubStrategy);
}

void StrunaPlusManager::StartDownload(const QString& url, const QString& path, unsigned long taskId, int tag)
{
    if (m_downloader) {
        m_downloader(url, path, taskId, tag);
    }
}

// ----------------------------------------------------------------- selection

std::vector<std::string> StrunaPlusManager::SplitString(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            if (start < text.size()) {
                pieces.push_back(text.substr(start));
            }
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

int64_t StrunaPlusManager::VersionToNumber(const std::string& text, const std::string& separator, bool& ok)
{
    ok = false;
    const auto pieces = SplitString(text, separator);
    if (pieces.empty()) {
        return 0;
    }
    uint64_t result = 0;
    int shift = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const int64_t v = LeadingInteger(*it);
        if (v < 0 || v > 0xFFFFFF) {
            return -1;
        }
        const int width = (v & 0xFF0000) ? 3 : (v & 0xFF00) ? 2 : 1;
        if (shift + 8 * width > 64) {
            return -1;
        }
        result += uint64_t(v) << shift;
        shift += 8 * width;
    }
    ok = true;
    return int64_t(result);
}

bool StrunaPlusManager::CompareCondition(const std::string& userValue, const std::string& conditionValue,
                                         const std::string& op)
{
    if (op == "==") {
        return userValue == conditionValue;
    }
    if (op == ">" || op == "<" || op == ">=" || op == "<=") {
        bool okUser = false;
        bool okCondition = false;
        const int64_t u = VersionToNumber(userValue, ".", okUser);
        const int64_t c = VersionToNumber(conditionValue, ".", okCondition);
        if (!okUser || !okCondition) {
            return false;
        }
        if (op == ">") {
            return u > c;
        }
        if (op == "<") {
            return u < c;
        }
        if (op == ">=") {
            return u >= c;
        }
        return u <= c;
    }
    if (op == "between") {
        const auto bounds = SplitString(conditionValue, ",");
        if (bounds.size() != 2) {
            return false;
        }
        const int64_t u = LeadingInteger(userValue);
        return LeadingInteger(bounds[0]) <= u && u <= LeadingInteger(bounds[1]);
    }
    if (op == "in") {
        for (const auto& piece : SplitString(conditionValue, ",")) {
            if (piece == userValue) {
                return true;
            }
        }
        return false;
    }
    return false;
}

float StrunaPlusManager::Draw() const
{
    const uint64_t userId = m_userId;
    if (userId != 0) {
        return float(double(userId % 100) / 100.0);
    }
    std::mt19937 generator(uint32_t(uint64_t(std::time(nullptr)) & 0xFFFFFFFFu));
    std::uniform_real_distribution<double> distribution(0.0, 100.0);
    return float(distribution(generator) / 100.0);
}

std::string StrunaPlusManager::SelectStrategy(const std::vector<const StrategyItem*>& candidates,
                                              const cJSON* condition)
{
    std::map<int, std::vector<const StrategyItem*>> groups;
    for (const StrategyItem* candidate : candidates) {
        int count = 0;
        bool excluded = false;
        if (!candidate->conditionGroup.empty()) {
            for (const auto& piece : SplitString(candidate->conditionGroup, ",")) {
                const auto found = m_conditions.find(uint32_t(uint64_t(LeadingInteger(piece)) & 0xFFFFFFFFu));
                if (found == m_conditions.end()) {
                    continue;
                }
                const ConditionItem& c = found->second;
                if (Draw() > c.probability) {
                    continue;
                }
                const cJSON* member = StrunaJson::Member(condition, c.typeName.c_str());
                if (!cJSON_IsString(member) || !member->valuestring || !*member->valuestring) {
                    continue;
                }
                if (!CompareCondition(member->valuestring, c.value, c.op)) {
                    excluded = true;
                    break;
                }
                ++count;
            }
        }
        if (!excluded) {
            groups[count].push_back(candidate);
        }
    }
    if (groups.empty()) {
        return std::string();
    }
    const StrategyItem* best = nullptr;
    int64_t bestPriority = -1;
    for (const StrategyItem* candidate : groups.rbegin()->second) {
        if (candidate->priority > bestPriority) {
            best = candidate;
            bestPriority = candidate->priority;
        }
    }
    return best ? best->content : std::string();
}

std::string StrunaPlusManager::GetStrategyInfo(const char* name, const char* conditionText, bool& matched)
{
    std::lock_guard<std::mutex> guard(m_storeMutex);
    matched = false;
    if (!conditionText) {
        return std::string();
    }
    JsonDoc condition(conditionText);
    if (!condition.root) {
        return std::string();
    }
    const std::string wanted = name ? name : "";
    std::vector<const StrategyItem*> candidates;
    auto cached = m_nameCache.find(wanted);
    if (cached != m_nameCache.end()) {
        candidates = cached->second;
    } else {
        for (const auto& entry : m_strategies) {
            if (!entry.second.sname.empty() && entry.second.sname == wanted) {
                candidates.push_back(&entry.second);
            }
        }
        if (candidates.empty()) {
            return std::string();
        }
        m_nameCache[wanted] = candidates;
    }
    std::string result = SelectStrategy(candidates, condition.root);
    matched = !result.empty();
    return result;
}

// ------------------------------------------------------------- update cycle

bool StrunaPlusManager::StartHttpNotify()
{
    if (m_transportMode == 1) {
        if (!m_commandThread.isRunning()) {
            m_commandThread.StartLoop();
        }
        m_pushChannel.SetNotifyCallback(this);
        m_pushChannel.Start();
    }
    return true;
}

void StrunaPlusManager::StopHttpNotify()
{
    if (m_transportMode == 1) {
        m_pushChannel.Stop();
        m_pushChannel.SetNotifyCallback(nullptr);
        m_commandThread.Stop();
    }
}

bool StrunaPlusManager::Login(int64_t userId, const char* name)
{
    m_loginUserId = userId;
    m_loginName = name ? name : "";
    if (m_transportMode == 1) {
        m_pushChannel.SendSync();
    }
    return false;
}

bool StrunaPlusManager::Connect(std::string host, int port)
{
    Q_UNUSED(host);
    Q_UNUSED(port);
    return false;
}

void StrunaPlusManager::Disconnect() {}

void StrunaPlusManager::OnNotifyCommand(const std::shared_ptr<socket_cmd_base>& command, const char* text)
{
    Q_UNUSED(text);
    m_commandThread.PushCommand(command);
}

void StrunaPlusManager::DownloadStrategyFile(const std::string& path, unsigned long taskId, int tag)
{
    StartDownload(MakeStaticUrl(path), m_savePath + kStrategyTempFile, taskId, tag);
}

void StrunaPlusManager::DownloadConditionFile(const std::string& path, unsigned long taskId, int tag)
{
    StartDownload(MakeStaticUrl(path), m_savePath + kConditionTempFile, taskId, tag);
}

int StrunaPlusManager::RunCommand(const std::shared_ptr<socket_cmd_base>& command)
{
    if (!command) {
        return 0;
    }
    switch (command->cmd) {
    case strategy_changed_resp_cmd::kCmd:
        if (auto c = std::dynamic_pointer_cast<strategy_changed_resp_cmd>(command)) {
            DownloadStrategyFile(c->strategyPath, 0, kTagStrategyList);
        }
        break;
    case condition_changed_resp_cmd::kCmd:
        if (auto c = std::dynamic_pointer_cast<condition_changed_resp_cmd>(command)) {
            DownloadConditionFile(c->conditionPath, 0, kTagConditionList);
        }
        break;
    case strategy_force_useage_resp_cmd::kCmd:
        if (auto c = std::dynamic_pointer_cast<strategy_force_useage_resp_cmd>(command)) {
            DownloadStrategyFile(c->strategyPath, kForcedStrategyTask, kTagForced);
            DownloadConditionFile(c->conditionPath, kForcedConditionTask, kTagForced);
        }
        break;
    default:
        break;
    }
    return 0;
}

void StrunaPlusManager::OnDownloadResponse(unsigned long id, bool bok, QString str, QVariant var)
{
    Q_UNUSED(str);
    bool isNumber = false;
    const int tag = var.toInt(&isNumber);
    if (!isNumber) {
        return;
    }
    switch (tag) {
    case kTagStrategyList:
        m_commandThread.PostTask([this] { LoadStrategyTask(true); });
        break;
    case kTagConditionList:
        m_commandThread.PostTask([this] { LoadConditionTask(); });
        break;
    case kTagSubStrategy:
        m_commandThread.PostTask([this, id, bok] { LoadSubStrategyTask(uint32_t(id), bok); });
        break;
    case kTagForced:
        if (id == kForcedStrategyTask) {
            m_commandThread.PostTask([this] { LoadStrategyTask(true); });
        } else if (id == kForcedConditionTask) {
            m_commandThread.PostTask([this] { LoadConditionTask(); });
        }
        break;
    default:
        break;
    }
}

void StrunaPlusManager::LoadStrategyTask(bool fromTemp)
{
    {
        std::lock_guard<std::mutex> guard(m_storeMutex);
        LoadStrategyFile(fromTemp);
    }
    ++m_completedListLoads;
}

void StrunaPlusManager::LoadConditionTask()
{
    {
        std::lock_guard<std::mutex> guard(m_storeMutex);
        LoadConditionFile();
    }
    ++m_completedListLoads;
}

void StrunaPlusManager::LoadSubStrategyTask(uint32_t id, bool downloaded)
{
    std::lock_guard<std::mutex> guard(m_storeMutex);
    auto replaced = m_replacedSubFiles.find(id);
    if (replaced != m_replacedSubFiles.end()) {
        const QString oldName = replaced->second;
        m_replacedSubFiles.erase(replaced);
        QString newName;
        auto item = m_strategies.find(id);
        const bool haveNew =
            item != m_strategies.end() && SubStrategyFileName(item->second.strategyPath, newName);
        if (!downloaded) {
            // The node in memory stays; the stale file goes so that the next
            // list fetches it again.
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("sub-strategy %1 not fetched, keeping the old node").arg(id));
            QFile::remove(m_subFolder + oldName);
            return;
        }
        if (!haveNew || oldName != newName) {
            QFile::remove(m_subFolder + oldName);
        }
    }
    LoadSubStrategy(id);
}
