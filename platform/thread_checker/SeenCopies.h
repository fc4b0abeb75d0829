#pragma once

// The copies Qt makes of our types' values inside an emit (a queued
// signal's arguments), seen by the checker (QtHandOvers.cpp).
namespace thread_checker {

// The constructor to register for a type in place of constructor, which
// caller (the registering code) gave.
void* (*SeenConstructor(void* (*constructor)(void*, const void*), const void* caller))(void*, const void*);

} // namespace thread_checker
