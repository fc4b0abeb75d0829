#pragma once

// The build's version and date texts, one CMake value each.
namespace setup {

constexpr const char kBuildVersion[] = TAVLO_SETUP_VERSION;
constexpr const char kBuildDate[] = TAVLO_SETUP_BUILD_DATE;

} // namespace setup
