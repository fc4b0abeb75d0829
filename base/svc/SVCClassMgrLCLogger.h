#pragma once

#include "imora/IClassMgrLC.h"

#include <cstdint>
#include <string>

// The logging proxy of the sub-class manager (SVCLoggerManager.h): each
// operation writes one line, "<operation> <arguments> -> <result>", the
// record's text as the library dumps it (the line road masks secrets), and
// forwards the call to the real manager. It keeps no sinks of its own: a
// sink added through it is the real manager's.
class SVCClassMgrLCLogger final : public IClassMgrLC
{
public:
    using TextOf = std::string (*)(uint32_t cmdId, const void* record);

    // The one proxy of the process, made around real at the first call
    // (later calls return it whatever they pass); null when real is null.
    static IClassMgrLC* For(IClassMgrLC* real, TextOf textOf);

    SVCClassMgrLCLogger(IClassMgrLC* real, TextOf textOf) : m_real(real), m_textOf(textOf) {}

    int AddSink(IClassSinkLC* sink) override;
    int RemoveSink(IClassSinkLC* sink) override;
    int EnterSubClass(const SubClassEnter_C2S& data) override;
    int EnterSubClassComplete(const SubClassEnterComplete& data) override;
    int LeaveSubClass(const SubClassLeave_C2S& data) override;
    int SendSubClassChatMsg(const SubClassChatMsg& data) override;
    int SubClassGetCommSet(const SubClassGetCommSet_C2S& data) override;
    int SubClassSetCommSet(const SubClassSetCommSet_C2S& data) override;
    int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data) override;

private:
    template <class Record> int Request(const char* operation, const Record& data, int result);
    void Line(const char* operation, const QString& arguments, int result) const;

    IClassMgrLC* m_real;
    TextOf m_textOf;
};
