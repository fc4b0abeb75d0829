#pragma once

// QZRoomSetting builds with hidden symbols: only what carries
// QZROOMSETTING_API (the classes and functions of these public headers)
// leaves the library.
#define QZROOMSETTING_API __attribute__((visibility("default")))
