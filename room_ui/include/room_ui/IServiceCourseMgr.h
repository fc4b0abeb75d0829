#pragma once

// The course service's interface, under the name the rooms know it by; it
// sits with the course records (records/IServiceCourseMgr.h) so that the
// boards reach it without reaching the room framework.
//
// Threads: GUI thread.
#include "records/IServiceCourseMgr.h"
