#pragma once

// Which client this program runs as: the student's or the teacher's. The
// choice is the start-up setting "/CLIENT/StudyCenter" of the common
// config.ini (1: the student client; absent or anything else: the
// teacher client), read once before the main window exists, since the
// sign-in reply, the course records and the out-of-class page all follow
// it.
//
// Threads: GUI thread, at start-up.
namespace client {

// Reads the setting and hands it to the data provider; the value read.
bool ApplyClientKind();

} // namespace client
