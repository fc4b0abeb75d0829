// Every test of this executable runs the library with a dispatcher on the
// main thread, as a program's GUI thread would hand it over.
#include "helpers/QtTestDispatcher.h"

#include <gtest/gtest.h>

namespace {

class DispatcherEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { svctest::UseQtTestDispatcher(); }
    void TearDown() override { CTransactSvc::SetDispatcher(nullptr); }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DispatcherEnvironment());

} // namespace
