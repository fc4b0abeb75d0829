#pragma once

#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "strategy/STRUNAManager.h"
#include "strategy/StrunaSettings.h"

#include <string>
#include <utility>
#include <vector>

// Strategy nodes as the strategy engine stores them after an update, so the
// room code reads them through the real client. Write once per test, before
// the first lookup; the servers point nowhere.
inline void WriteStrategyNodes(const std::vector<std::pair<std::string, QByteArray>>& nodes)
{
    using namespace strategytest;
    for (HostKey key : {HostKey::StrunaStaticHost, HostKey::StrunaNotifyHost, HostKey::StrunaSyncHost}) {
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key),
                                            QStringLiteral("http://127.0.0.1:9"));
    }
    std::vector<Strategy> list;
    int id = 1;
    for (const auto& n : nodes) {
        list.emplace_back(id++, n.first, "", 0, n.first + ".json");
        WriteText(IniManager::GetSTRUNA2SavePath() + "sub/" + QString::fromStdString(n.first) + ".json",
                  n.second);
    }
    WriteText(IniManager::GetSTRUNA2SavePath() + "Strategy.json", StrategyList(list));
    STRUNAManager::GetInstance()->SetCondition("{}");
}
