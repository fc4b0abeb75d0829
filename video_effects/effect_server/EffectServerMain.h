#pragma once

// The video effect server program's start-up: log file, server, library,
// event loop. Arguments: the log file path, then the background picture
// (both or neither). Ends with its parent (the room service). Exit code 1
// when it cannot start, 0 on the client's exit request or SIGTERM.

int RunEffectServer(int argc, char** argv);
