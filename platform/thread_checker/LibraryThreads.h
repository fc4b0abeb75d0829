#pragma once

// Thread-checker builds only (platform/thread_checker).
namespace tavlo_checker {

// True when a thread's start was called from a library that runs only its
// own work on the threads it starts (LibraryThreads.cpp lists them).
bool StartedForALibrarysOwnWork(const void* caller);

} // namespace tavlo_checker
