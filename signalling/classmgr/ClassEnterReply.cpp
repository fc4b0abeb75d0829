// The enter reply's step from its wire form to the record the sinks get.
#include "imora/ClassEntryRecords.h"
#include "log/TaskLog.h"

namespace imora {

bool ToClassEnter(const CClassEnter2_S2C& wire, ClassEnter_S2C& out)
{
    out.context = wire.context;
    out.result = wire.result;
    out.firstId = wire.firstId;
    out.classId = wire.classId;
    out.thirdId = wire.thirdId;
    out.text1 = wire.text1;
    out.text2 = wire.text2;
    out.value1 = wire.value1;
    out.value2 = wire.value2;
    out.value3 = wire.value3;
    out.id1 = wire.id1;
    out.id2 = wire.id2;
    out.id3 = wire.id3;
    out.value4 = wire.value4;
    out.text3 = wire.text3;
    out.id4 = wire.id4;
    out.value5 = wire.value5;
    out.text4 = wire.text4;

    auto member = [](const CClassEnter2_S2C::MemInfo& in) {
        ClassEnterMember m;
        m.uid = in.uid;
        m.name = in.name;
        m.attr1 = in.attr1;
        m.stateBits = in.stateBits;
        m.attr3 = in.attr3;
        m.attr4 = in.attr4;
        m.attr5 = in.attr5;
        return m;
    };
    out.memberList1.clear();
    out.memberList1.reserve(wire.memberList1.size());
    for (const auto& in : wire.memberList1) {
        out.memberList1.push_back(member(in));
    }

    // The order numbers and texts belong to the second list by position, so
    // a list of another length says nothing reliable about any member.
    const size_t n = wire.memberList2.size();
    const bool useOrder = wire.orderNos.size() == n;
    const bool useInfo = wire.infos.size() == n;
    if (!useOrder || !useInfo) {
        LogError(
            "CClassMgr enter reply: %zu members, %zu order numbers, %zu texts; unmatched lists ignored\n", n,
            wire.orderNos.size(), wire.infos.size());
    }
    out.memberList2.clear();
    out.memberList2.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        ClassEnterMember m = member(wire.memberList2[i]);
        if (useOrder) {
            m.orderNo = wire.orderNos[i];
        }
        if (useInfo) {
            m.info = wire.infos[i];
        }
        out.memberList2.push_back(std::move(m));
    }
    return useOrder && useInfo;
}

} // namespace imora
