#pragma once

#include "logrecords/LogTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <string>

// The writers that turn a record's values into its JSON text: Qt's
// indented document, members ordered by key.
namespace ns_qz_assistant {

class DevInfoLogTypeImpl;
class GeneralLogTypeImpl;
class ComposeGeneralLogTypeImpl;
class SysAbnormalLogTypeImpl;
class SysResLogTypeImpl;

// The record's JSON tool object; nothing reads or writes through it.
struct JsonRWObj
{
};

class JsonReadWrite : public IBaseReadWrite
{
public:
    explicit JsonReadWrite(JsonRWObj* tool) : m_tool(tool) {}
    void Read() override {}
    std::string Write() override { return {}; }
    // Null until the first key is stored.
    const QJsonValue& Object() const { return m_object; }

protected:
    void Store(const char* key, const QJsonValue& value);
    std::string Print() const;

    JsonRWObj* m_tool = nullptr;
    QJsonValue m_object;
};

class DevInfoLogJsonReadWrite : public JsonReadWrite
{
public:
    DevInfoLogJsonReadWrite(DevInfoLogTypeImpl* record, JsonRWObj* tool)
        : JsonReadWrite(tool), m_record(record)
    {
    }
    std::string Write() override;

private:
    DevInfoLogTypeImpl* m_record = nullptr;
};

class GeneralLogJsonReadWrite : public JsonReadWrite
{
public:
    GeneralLogJsonReadWrite(GeneralLogTypeImpl* record, JsonRWObj* tool)
        : JsonReadWrite(tool), m_record(record)
    {
    }
    std::string Write() override;
    virtual bool SetObject(const char*, const QJsonValue&) { return false; }

protected:
    GeneralLogTypeImpl* m_record = nullptr;
};

class ComposeGeneralLogJsonReadWrite : public GeneralLogJsonReadWrite
{
public:
    ComposeGeneralLogJsonReadWrite(ComposeGeneralLogTypeImpl* record, JsonRWObj* tool);
    std::string Write() override;
    // Refuses a null name, a null value and an empty object; replaces a
    // member of that name otherwise.
    virtual bool SetSubObject(const char* name, const QJsonValue& value);
};

class SysAbnormalLogJsonReadWriter : public JsonReadWrite
{
public:
    SysAbnormalLogJsonReadWriter(SysAbnormalLogTypeImpl*, JsonRWObj* tool) : JsonReadWrite(tool) {}
    std::string Write() override { return {}; }
};

class SysResLogJsonReadWrite : public JsonReadWrite
{
public:
    SysResLogJsonReadWrite(SysResLogTypeImpl* record, JsonRWObj* tool) : JsonReadWrite(tool), m_record(record)
    {
    }
    std::string Write() override;

private:
    SysResLogTypeImpl* m_record = nullptr;
};

class LogJsonReadWriteFactory
{
public:
    static LogJsonReadWriteFactory& Instance();
    template <typename Writer, typename Record> Writer* CreateReadWrite(Record* record, JsonRWObj* tool)
    {
        return new (std::nothrow) Writer(record, tool);
    }
};

// "%.1f" of a float, as the resource record prints its loads.
std::string OneDecimal(float value);

} // namespace ns_qz_assistant
