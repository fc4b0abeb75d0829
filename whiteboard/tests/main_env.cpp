// The class and statistics managers of the signalling library are
// recorders for every test of this binary, installed before anything
// starts the library; the class manager also keeps the book change's
// requests and confirms.
#include "WBRecordingClassMgr.h"

#include <gtest/gtest.h>

namespace {
class RecordersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        svcfacadetest::InstallRecordingClassManagers();
        CTransactSvc::RegisterManagerFactory(ManagerSlot::Class, []() {
            auto* mgr = new wbtest::RecordingClassMgr;
            ManagerParts parts;
            parts.manager = mgr;
            parts.iface = static_cast<IClassMgr*>(mgr);
            return parts;
        });
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RecordersEnvironment);
} // namespace
