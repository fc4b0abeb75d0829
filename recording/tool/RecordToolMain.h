#pragma once

// The recording tool's whole run: options, loggers, own text log, browser
// engine, application, event loop and the fixed shutdown order. Returns the
// exit status only when the options are refused; otherwise ends the process.
int RecordToolMain(int argc, char** argv);
