// The class and sub-class managers of the signalling library are recorders
// for every test of this binary, installed before anything starts the
// library.
#include "helpers/SvcRecordingManagers.h"

#include <gtest/gtest.h>

namespace {
class RecordersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { svcfacadetest::InstallRecordingClassManagers(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RecordersEnvironment);
} // namespace
