/*
 * Registers the fake engine's environment while globals are initialised, before tests run.
 */
#include "FakeEngineEnv.h"

namespace {
const ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new browsertest::FakeEngineEnvironment());
}
