#include "strategy/StrunaCommands.h"

#include "ascii/AsciiCase.h"

#include <cjson/cJSON.h>
#include <cmath>

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

const cJSON* NumberMember(const cJSON* object, const char* name)
{
    const cJSON* item = StrunaJson::Member(object, name);
    return cJSON_IsNumber(item) ? item : nullptr;
}

struct JsonDoc
{
    explicit JsonDoc(const char* text) : root(text ? cJSON_Parse(text) : nullptr) {}
    ~JsonDoc() { cJSON_Delete(root); }
    JsonDoc(const JsonDoc&) = delete;
    JsonDoc& operator=(const JsonDoc&) = delete;
    cJSON* root;
};

} // namespace

const cJSON* StrunaJson::Member(const cJSON* object, const char* name)
{
    if (!cJSON_IsObject(object) || name == nullptr) {
        return nullptr;
    }
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        if (item->string != nullptr && ascii::EqualsIgnoringCase(item->string, name)) {
            return item;
        }
    }
    return nullptr;
}

bool StrunaJson::NumberToInt64(double value, int64_t& out)
{
    if (!std::isfinite(value)) {
        return false;
    }
    const double t = std::trunc(value);
    if (t < -kTwo63 || t >= kTwo63) {
        return false;
    }
    out = int64_t(t);
    return true;
}

bool StrunaJson::ReadInt32(const cJSON* object, const char* name, int32_t& out)
{
    int64_t v = 0;
    const cJSON* item = NumberMember(object, name);
    if (!item || !NumberToInt64(item->valuedouble, v)) {
        return false;
    }
    out = int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu));
    return true;
}

bool StrunaJson::ReadUInt32(const cJSON* object, const char* name, uint32_t& out)
{
    int64_t v = 0;
    const cJSON* item = NumberMember(object, name);
    if (!item || !NumberToInt64(item->valuedouble, v)) {
        return false;
    }
    out = uint32_t(uint64_t(v) & 0xFFFFFFFFu);
    return true;
}

bool StrunaJson::ReadUInt64(const cJSON* object, const char* name, uint64_t& out)
{
    const cJSON* item = NumberMember(object, name);
    if (!item || !std::isfinite(item->valuedouble)) {
        return false;
    }
    const double t = std::trunc(item->valuedouble);
    if (t >= 0 && t < kTwo64) {
        out = uint64_t(t);
        return true;
    }
    int64_t v = 0;
    if (!NumberToInt64(t, v)) {
        return false;
    }
    out = uint64_t(v);
    return true;
}

bool StrunaJson::ReadFloat(const cJSON* object, const char* name, float& out)
{
    const cJSON* item = NumberMember(object, name);
    if (!item) {
        return false;
    }
    out = float(item->valuedouble);
    return true;
}

bool StrunaJson::ReadText(const cJSON* object, const char* name, std::string& out)
{
    const cJSON* item = Member(object, name);
    if (!cJSON_IsString(item) || !item->valuestring) {
        return false;
    }
    out = item->valuestring;
    return true;
}

bool socket_cmd_base::CheckCmd(const cJSON* object) const
{
    int32_t value = 0;
    return StrunaJson::ReadInt32(object, "cmd", value) && value == cmd;
}

bool strategy_changed_resp_cmd::Parse(const char* json)
{
    JsonDoc doc(json);
    if (!doc.root || !CheckCmd(doc.root)) {
        return false;
    }
    StrunaJson::ReadText(doc.root, "strategyPath", strategyPath);
    return true;
}

bool condition_changed_resp_cmd::Parse(const char* json)
{
    JsonDoc doc(json);
    if (!doc.root || !CheckCmd(doc.root)) {
        return false;
    }
    StrunaJson::ReadText(doc.root, "conditionPath", conditionPath);
    return true;
}

bool strategy_force_useage_resp_cmd::Parse(const char* json)
{
    JsonDoc doc(json);
    if (!doc.root || !CheckCmd(doc.root)) {
        return false;
    }
    StrunaJson::ReadText(doc.root, "strategyPath", strategyPath);
    StrunaJson::ReadText(doc.root, "conditionPath", conditionPath);
    StrunaJson::ReadUInt64(doc.root, "sid", sid);
    return true;
}

std::shared_ptr<socket_cmd_base> MakeStrategyCommand(const std::string& json)
{
    int32_t number = 0;
    {
        JsonDoc doc(json.c_str());
        if (!cJSON_IsObject(doc.root) || !StrunaJson::ReadInt32(doc.root, "cmd", number)) {
            return nullptr;
        }
    }
    std::shared_ptr<socket_cmd_base> command;
    switch (number) {
    case strategy_changed_resp_cmd::kCmd:
        command = std::make_shared<strategy_changed_resp_cmd>();
        break;
    case condition_changed_resp_cmd::kCmd:
        command = std::make_shared<condition_changed_resp_cmd>();
        break;
    case strategy_force_useage_resp_cmd::kCmd:
        command = std::make_shared<strategy_force_useage_resp_cmd>();
        break;
    default:
        return nullptr;
    }
    command->Parse(json.c_str());
    return command;
}
