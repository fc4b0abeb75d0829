#include "classmgr/ClassMgr.h"

#include "classmgr/ClassMgrLC.h"
#include "dispatch/TransactMgr.h"
#include "imora/ClassManagers.h"
#include "imora/ClassOrderRecords.h"
#include "imora/Dispatcher.h"

CClassMgr::CClassMgr() : m_life(std::make_shared<Life>())
{
    m_life->mgr.store(this);
    m_outbox.SetProbe([this](uint32_t context) {
        GetClassAVQuaReportInterval_C2S probe;
        probe.context = context;
        return SendAs(probe, imora::IdOf<GetClassAVQuaReportInterval_C2S>(), context);
    });
    m_outbox.SetReport([this](int64_t classId, int64_t group, uint32_t tag, ClassOutbox::Outcome outcome) {
        ClassKeptOutcome report;
        report.classId = classId;
        report.group = group;
        report.tag = tag;
        report.outcome = outcome == ClassOutbox::Outcome::Delivered ? ClassKeptOutcome::kDelivered
                                                                    : ClassKeptOutcome::kFailed;
        PostOutcome(report);
    });
}

CClassMgr::~CClassMgr()
{
    m_life->mgr.store(nullptr);
    m_outbox.SetProbe(nullptr);
    m_outbox.SetReport(nullptr);
}

void CClassMgr::PostOutcome(const ClassKeptOutcome& outcome)
{
    imora::IDispatcher* dispatcher = transact_mgr() != nullptr ? transact_mgr()->dispatcher() : nullptr;
    if (dispatcher == nullptr) {
        imora::LogError("CClassMgr: no dispatcher, the outcome of record %u of class %lld not told\n",
                        outcome.tag, static_cast<long long>(outcome.classId));
        return;
    }
    dispatcher->Post([life = m_life, outcome] {
        CClassMgr* self = life->mgr.load();
        if (self == nullptr) {
            return;
        }
        for (size_t i = 0; i < self->sinks().size(); ++i) {
            if (auto* sink = static_cast<IClassSink*>(self->sinks()[i])) {
                sink->OnKeptRecordOutcome(&outcome);
            }
        }
    });
}

int CClassMgr::NotifyQualityInterval(const CSvcDataBase* record)
{
    const auto* answer = dynamic_cast<const GetClassAVQuaReportInterval_S2C*>(record);
    if (answer != nullptr && m_outbox.Answered(answer->context)) {
        return 0;
    }
    return NotifyAs<GetClassAVQuaReportInterval_S2C, &IClassSink::OnGetAVQualityReportInterval>(record);
}

int CClassMgr::InitCommands()
{
    AddCmdRange(kFirstCmd, kLastCmd);
    RegisterEntryCommands();
    RegisterExpCommands();
    RegisterFeatureCommands();
    return 0;
}

uint64_t CClassMgr::Link() const
{
    return transact_mgr() != nullptr ? transact_mgr()->linkNumber() : 0;
}

int CClassMgr::AddSink(IClassSink* sink)
{
    if (sink != nullptr) {
        CTransacBase::AddSink(static_cast<void*>(sink));
    }
    return 0;
}

int CClassMgr::RemoveSink(IClassSink* sink)
{
    if (sink != nullptr) {
        CTransacBase::RemoveSink(static_cast<void*>(sink));
    }
    return 0;
}

namespace imora {

ManagerParts MakeClassMgr()
{
    return MakeManagerParts<CClassMgr, IClassMgr>();
}

ManagerParts MakeClassMgrLC()
{
    return MakeManagerParts<CClassMgrLC, IClassMgrLC>();
}

std::vector<CommandShape> ClassCommandsSent()
{
    std::vector<CommandShape> out;
    CClassMgr::AppendEntryRequests(out);
    CClassMgr::AppendExpRequests(out);
    CClassMgr::AppendFeatureRequests(out);
    CClassMgrLC::AppendRequests(out);
    return out;
}

void RegisterClassManagers()
{
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Class, &MakeClassMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::ClassLC, &MakeClassMgrLC);
}

namespace {
// Registered at load time, like the library's other managers, so the first
// getter finds them.
const bool g_registered = (RegisterClassManagers(), true);
} // namespace

} // namespace imora
