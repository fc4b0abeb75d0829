// The leak check's report at a program's end, read before it goes on: a
// report of the browser engine's own blocks alone passes (the program ends
// with its own exit code and no report), any other goes where the checker
// would have written it.
#pragma once

#include <cstddef>

namespace leak_checker {

// Whether `text` is a leak report whose every block was allocated by the
// engine: the first frame of the block's stack above the checker's own
// allocator is in the engine's module (libQt5WebEngineCore.so.5), so a
// block allocated by a frame of ours that the engine called does not pass.
// An indirect block (reached only through others the report holds) may have
// a Qt module's frame first instead: Qt's part of the engine's objects (a
// context's group, a thread's wait condition). At least one block is direct.
// Anything the report holds that is not read here (another report, a frame
// in no module, a line of another form) fails it, as does a checker
// runtime linked into the program itself, whose frames cannot be told from
// the program's.
bool OnlyTheEnginesBlocks(const char* text, std::size_t size);

} // namespace leak_checker
