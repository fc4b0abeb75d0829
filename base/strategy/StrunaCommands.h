#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct cJSON;

// Change commands of the strategy engine's server: small JSON texts that say
// the strategy list or the condition list has changed.
class socket_cmd_base
{
public:
    explicit socket_cmd_base(int32_t command) : cmd(command) {}
    virtual ~socket_cmd_base() = default;
    virtual std::string ToText() { return std::string(); }
    virtual bool Parse(const char* json)
    {
        (void)json;
        return false;
    }
    // True when the object's "cmd" is a number equal to cmd.
    bool CheckCmd(const cJSON* object) const;

    int32_t cmd = 0;
};

class strategy_changed_resp_cmd : public socket_cmd_base
{
public:
    static constexpr int32_t kCmd = 0xff003e;
    strategy_changed_resp_cmd() : socket_cmd_base(kCmd) {}
    bool Parse(const char* json) override;

    std::string strategyPath;
};

class condition_changed_resp_cmd : public socket_cmd_base
{
public:
    static constexpr int32_t kCmd = 0xff0040;
    condition_changed_resp_cmd() : socket_cmd_base(kCmd) {}
    bool Parse(const char* json) override;

    std::string conditionPath;
};

class strategy_force_useage_resp_cmd : public socket_cmd_base
{
public:
    static constexpr int32_t kCmd = 0xff0042;
    strategy_force_useage_resp_cmd() : socket_cmd_base(kCmd) {}
    bool Parse(const char* json) override;

    std::string strategyPath;
    std::string conditionPath;
    uint64_t sid = 0;
};

// The command the text names, filled from it; null when it names none.
std::shared_ptr<socket_cmd_base> MakeStrategyCommand(const std::string& json);

// Readers shared by the engine's JSON files. Member names match without
// regard to ASCII letter case, as the stored files were written to be read;
// a member of another type counts as absent and leaves out unchanged.
namespace StrunaJson {
// The first member of object named name in any ASCII letter case, or null.
// (cJSON's own case-blind lookup lowers with the C library's tolower, which
// follows the user's locale: in Turkish "ID" would not find "id".)
const cJSON* Member(const cJSON* object, const char* name);
bool ReadInt32(const cJSON* object, const char* name, int32_t& out);
bool ReadUInt32(const cJSON* object, const char* name, uint32_t& out);
bool ReadUInt64(const cJSON* object, const char* name, uint64_t& out);
bool ReadFloat(const cJSON* object, const char* name, float& out);
bool ReadText(const cJSON* object, const char* name, std::string& out);
// Truncates towards zero; false for values that fit no 64-bit integer.
bool NumberToInt64(double value, int64_t& out);
} // namespace StrunaJson
