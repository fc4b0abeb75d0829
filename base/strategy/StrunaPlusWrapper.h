#pragma once

#include <cstdint>
#include <string>

enum emClientType
{
    emClientTypeTeacher = 1,
    emClientTypeDesktop = 2,
    emClientTypeWeb = 3,
};

// The strategy engine's exported entry: every operation forwards to the one
// StrunaPlusManager of the process, which the first of them builds.
class StrunaPlusWrapper
{
public:
    static StrunaPlusWrapper& Instance();

    void SetClientType(emClientType type);
    void SetUserId(uint64_t userId);
    bool Connect(std::string host, int port);
    void Disconnect();
    bool Login(int64_t userId, const char* name);
    bool StartHttpNotify();
    void StopHttpNotify();
    std::string GetStrategyInfo(const char* name, const char* conditionText, bool& matched);

protected:
    StrunaPlusWrapper() = default;
    ~StrunaPlusWrapper() = default;
    StrunaPlusWrapper(const StrunaPlusWrapper&) = default;
    StrunaPlusWrapper& operator=(const StrunaPlusWrapper&) = default;
};
