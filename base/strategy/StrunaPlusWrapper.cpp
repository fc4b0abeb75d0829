#include "strategy/StrunaPlusWrapper.h"

#include "strategy/StrunaPlusManager.h"

StrunaPlusWrapper& StrunaPlusWrapper::Instance()
{
    static StrunaPlusWrapper instance;
    return instance;
}

void StrunaPlusWrapper::SetClientType(emClientType type)
{
    StrunaPlusManager::Instance().SetClientType(int(type));
}

void StrunaPlusWrapper::SetUserId(uint64_t userId)
{
    StrunaPlusManager::Instance().SetUserId(userId);
}

bool StrunaPlusWrapper::Connect(std::string host, int port)
{
    return StrunaPlusManager::Instance().Connect(std::move(host), port);
}

void StrunaPlusWrapper::Disconnect()
{
    StrunaPlusManager::Instance().Disconnect();
}

bool StrunaPlusWrapper::Login(int64_t userId, const char* name)
{
    return StrunaPlusManager::Instance().Login(userId, name);
}

bool StrunaPlusWrapper::StartHttpNotify()
{
    return StrunaPlusManager::Instance().StartHttpNotify();
}

void StrunaPlusWrapper::StopHttpNotify()
{
    StrunaPlusManager::Instance().StopHttpNotify();
}

std::string StrunaPlusWrapper::GetStrategyInfo(const char* name, const char* conditionText, bool& matched)
{
    return StrunaPlusManager::Instance().GetStrategyInfo(name, conditionText, matched);
}
