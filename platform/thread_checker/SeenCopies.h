#pragma once

// The copies Qt makes of our types' values inside an emit (a queued
// signal's arguments), and their ends after the delivery, seen by the
// checker as our code (QtHandOvers.cpp).
//
// Threads: any; called where Qt registers a type.
namespace thread_checker {

// The constructor to register for a type in place of constructor, which
// caller (the registering code) gave.
void* (*SeenConstructor(void* (*constructor)(void*, const void*), const void* caller))(void*, const void*);

// The destructor to register for a type in place of destructor: Qt runs it
// on the copies it made (a queued call's arguments, once delivered or
// dropped), inside its own work.
void (*SeenDestructor(void (*destructor)(void*), const void* caller))(void*);

} // namespace thread_checker
