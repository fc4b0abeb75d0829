# cmake -DKIND=class_key|job_owner|reactor_handler|const_cast|case_change|role_comparison|course_key|nested_loop|log_writer|log_wrapper|qt_handler|file_writer|wire_record|record_id|sink_rule|temporary_range|test_wait|program_end|qt_lock|hidden_library|quick_widget|program_start|environment_change|settings_object|ini_codec|modal_box|gui_platform|auto_connect|test_machine|json_text|scaler_cache|exit_watch|io_error_handler|program_mode|pid_log|pool_callback|broken_pipe|widget_updates -DROOTS=dir|dir|... [-DALLOW=file|file|...] -P SourcePatterns.cmake
# Rules written once whose bypass is a line a source check can see. Fails
# with one "root/file:line: KIND: text" line per match in the sources under
# the roots (their tests/, bench/ and fuzz/ folders are not walked; a rule
# over the tests walks their tests/ folders and the shared test support
# only), except in the allowed
# files, which end with the given paths (the rule's own).
#
# const_cast: what the room code holds read-only it got from the room
#   context or a room base. A caller that must change a record, parent a
#   window or keep the context takes the accessor RoomContext gives for that
#   (RoomContext.h), so casting the const away hides a write the context
#   never granted.
# role_comparison: a role compared with a number, or a switch over a role
#   (its cases are a set of roles by number). Course roles and role styles
#   are tested through roles/ClassRoles.h, so a set of roles is written
#   once.
# course_key: a course value read by its number, or a constant given the
#   number of the course's student or teacher: the keys are named once
#   (records/IQZCourse.h, ECourseValueKey).
# A list keeps its empty items (empty lines), so that an index is a line.
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/AllowedPath.cmake)
set(skip_folders "")
# A log's own files, for the rules that hold inside a log's code: one in a
# log/ folder, one named for a log, one that declares a log class or
# defines one's member at a line's start (as the tree writes them).
set(log_file_rule "(^|/)log/|Log(s|ger|Base|Writer|Manager|Record|File)?\\.(cpp|h)$")
set(log_class "[A-Za-z_0-9]*(Log|Logger|LogWriter|LogFile|LogBase)")
set(log_file_content "(^|\n)[ \t]*(class|struct)[ \t]+${log_class}([ \t:{]|\n|$)|\n[A-Za-z_][A-Za-z_0-9:<>*& \t]*${log_class}::~?[A-Za-z_0-9]+[ \t]*\\(")
if(KIND STREQUAL "const_cast")
  set(pattern "const_cast[ \t]*<")
  set(where "room code")
  set(advice "take the accessor RoomContext gives for the write instead")
elseif(KIND STREQUAL "role_comparison")
  set(codes "(0|1|4|5|6|7|16|64|65|125|126|176|192|240)")
  set(role "[A-Za-z_]*[Rr]ole[A-Za-z_0-9]*(\\(\\))?")
  set(pattern "${role}[ \t]*[!=]=[ \t]*${codes}([^0-9.]|$)|[^0-9.]${codes}[ \t]*[!=]=[ \t]*[A-Za-z_>.-]*${role}|switch[ \t]*\\(.*[Rr]ole")
  set(where "the sources")
  set(advice "test the role with roles/ClassRoles.h (a set of roles is a named test there)")
elseif(KIND STREQUAL "course_key")
  set(getter "[Cc]ourse[A-Za-z_]*(\\(\\))?[ \t]*(->|\\.)[ \t]*Get(Int64|Int|String)Value[ \t]*\\([ \t]*[0-9]")
  set(pattern "${getter}|=[ \t]*3000[12][ \t]*_")
  set(where "the sources")
  set(advice "name the course value with its COURSE_KEY_ constant (records/IQZCourse.h)")
elseif(KIND STREQUAL "nested_loop")
  # A nested event loop: a class end arriving inside it tears the room down
  # under its caller. The one guard (widgets/RoomBox.h) runs every box.
  set(pattern "QEventLoop|processEvents[ \t]*\\(|[^A-Za-z_]exec[ \t]*\\(")
  # A script's text that calls a JavaScript exec() runs no loop of ours.
  set(unless_line "^[^\"]*\"[^\"]*[^A-Za-z_]exec[ \t]*\\([^\"]*\"[^\"]*$")
  set(where "room code")
  set(advice "run the box through RunRoomBox, RunRoomDialog or RunRoomWidget (widgets/RoomBox.h)")
elseif(KIND STREQUAL "wire_record")
  # Room code reaches the class's data through the room service's values
  # (room/ClassNotices.h) and the façade's calls; a wire record
  # (signalling's *Records.h) ties a window to the packet layout.
  set(pattern "#[ \t]*include[ \t]*[<\"]imora/[A-Za-z]*Records\\.h[>\"]")
  set(where "room code")
  set(advice "read the record with room::Read (room/ClassNotices.h) and send through the façade's value calls (svc/SVCManager.h)")
elseif(KIND STREQUAL "record_id")
  # A wire record's command id given as a number where its name belongs:
  # the id is written once, as a row of imora/CommandIds.def, and a number
  # typed beside a declaration or a second id drifts from it unseen. An
  # item nested in another record travels under no id (0).
  set(pattern "(IMORA_RECORD[ \t]*\\([^,]+,[ \t]*\"[^\"]*\"|IMORA_SECOND_ID[ \t]*\\([^,]+,[^,]+),[ \t]*(0[xX][0-9a-fA-F]+|[1-9][0-9]*)[ \t]*[,)]")
  set(unless_line "^[ \t]*(//|[*])|^#[ \t]*define")
  set(where "the declarations")
  set(advice "name the id by its row of signalling/include/imora/CommandIds.def (imora::kCmd...); a new command gets its row there")
elseif(KIND STREQUAL "sink_rule")
  # A sink face of a notice that carries another member's write (stored
  # entries, user data, transfer data, notices, board data, the PDF board's
  # strokes, pointer and page turns, book changes): each handler asks the
  # class-rule table in its own body (classrules/ClassRules.h: a
  # SinkHandler's MayObey, or MayPassToPage) before it acts, so the rule
  # walk sees it and no writer goes unchecked; a check in one handler of a
  # file covers no other.
  set(notices "ConsistentStorageNotify|UserDefineDataNotify|ClassTransferDataNotify|ClassCommPlayBackNotice|GeneralNoticeNotify|WhiteboardDataNotify|ClassDataNotify|ChangeBookRequest|ChangeBookConfirm|PrelectBoardData|PencilPos|RecvDocPage")
  set(pattern "^int [A-Za-z0-9_]+::On(${notices})[ \t]*\\(const [A-Za-z_0-9]+[ \t]*\\*|^[ \t]*int On(${notices})[ \t]*\\(const [A-Za-z_0-9]+[ \t]*\\*[^)]*\\)[ \t]*(override)?[ \t]*$")
  set(body_marker "MayObey[ \t]*\\(|MayPassToPage[ \t]*\\(")
  set(where "room code and the boards")
  set(advice "check the writer with a classrules::SinkHandler (classrules/ClassRules.h) before acting")
elseif(KIND STREQUAL "log_writer")
  # A log line that leaves the process by another road than the line road
  # (redact/LogLine.h) skips its masker or writes the masker a second time;
  # a file's own log macro is a second facility. Developers' helpers under
  # tools/, probe/ and samples/ print as they like.
  set(skip_folders "|tools|probes?|samples")
  set(output "std::(cerr|cout|clog)|[^a-z_]v?f?printf[ \t]*\\(|[^a-z_]f?puts[ \t]*\\(|fwrite[ \t]*\\([^;]*std(out|err)")
  set(macro "#[ \t]*define[ \t]+[A-Z0-9_]*LOG[A-Z0-9_]*[ \t]*\\(")
  set(redactor "MaskInPlace[ \t]*\\(|(LOG[A-Z_]*|\\.arg)[ \t]*\\(.*RequestLogRedactor::Redact")
  # A typed writer per log ("WriteQZClientLog" and its kin) is a second door
  # beside the macros: modules and functions typed by hand drift.
  set(typed "LogManager::Write[A-Za-z]+Log[ \t]*\\(|(^|[^A-Za-z_:])WriteQZClientLog[ \t]*\\(")
  # A logging library's own line layout (Poco's formatters, ACE's verbose
  # prefixes and streams, spdlog's patterns) makes a log's lines beside the
  # road's FormLine, which takes each log's form.
  set(layout "Poco::(PatternFormatter|FormattingChannel)|ACE_Log_Msg::VERBOSE|msg_ostream[ \t]*\\(|spdlog::set_pattern|->set_pattern[ \t]*\\(")
  set(pattern "${output}|${macro}|${redactor}|${typed}|${layout}")
  # In a log's own files (the shared logger, the signalling library's task
  # log, the real-time library's logger, ...) FormLine alone makes a line
  # and its header, the stamp included: a time of day formatted there by
  # hand (Qt's form or C's) or by a library's date formatter (Poco's, Qt's
  # named date forms) is a second stamp beside it. A file name's stamp has
  # no time of day's colons; comment lines do not count.
  set(folder_rule "${log_file_rule}")
  set(folder_content "${log_file_content}")
  set(folder_pattern "hh:mm|%H:%M|strftime|put_time|localtime|gmtime|Poco::(DateTimeFormatter|DateTimeFormat::)|Qt::(ISODate|ISODateWithMs|TextDate|RFC2822Date|SystemLocale[A-Za-z]*Date|DefaultLocale[A-Za-z]*Date|LocaleDate|LocalDate)")
  set(where "the sources")
  set(advice "log with QZ_LOG or QZ_LOG_FN (log/LogManager.h), LogManager::Write for another module's line; Qt-free code and console messages go through logline (redact/LogLine.h), which masks every line and makes it in the log's form (logline::LineForm)")
elseif(KIND STREQUAL "log_wrapper")
  # A file's own log function: one that takes the name of a function (or an
  # operation), maybe a level, and a text and hands them to the logger. Its callers type
  # the names by hand and they drift from the functions that write the
  # lines; QZ_LOG names the writing function itself, QZ_LOG_FN the one a
  # helper logs for.
  set(pattern "^[ \t]*((static|inline)[ \t]+)*void[ \t]+[A-Za-z_0-9:]+[ \t]*[(][ \t]*const[ \t]+(char[ \t]*[*]|QString[ \t]*&|QLatin1String[ \t]*&?)[ \t]*(function|fn|func|where|operation|method|op|handler|name)[ \t]*,([ \t]*LogLevel[ \t]+[A-Za-z_0-9]+[ \t]*,)?[ \t]*const[ \t]+QString[ \t]*&[ \t]*[A-Za-z_0-9]+[ \t]*(=[^,)]*)?[)][ \t]*(const)?[ \t]*$")
  set(body_needs "QZ_LOG|LogManager::Write|[^A-Za-z_0-9.>](Log|Info|Line)[ \t]*[(]")
  set(where "the sources")
  set(advice "log with QZ_LOG where the line names the function that writes it, QZ_LOG_FN where a helper logs in its caller's name (log/LogManager.h)")
elseif(KIND STREQUAL "qt_handler")
  # A Qt message handler of a file's own: a third form of the program's
  # lines beside the log's, with its own level names and its own road out
  # (the masker skipped or written again). The log layer installs every
  # one: the shared logger's (log/LogManager.h) and the one of the programs
  # without it (qt_lines/QtLines.h), which writes each program's form. A
  # test that catches Qt's messages is let be. Comment lines do not count.
  set(pattern "qInstallMessageHandler[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "install the program's handler through the log layer: LogManager::InstallQtMessageHandler (log/LogManager.h), or logline::InstallQtHandler with the program's line form (qt_lines/QtLines.h) in a program without the shared logger")
elseif(KIND STREQUAL "file_writer")
  # A log file written by its writer itself: a raw write(2), a file stream,
  # a C stream's write, or a file opened for appending (the mark of a log).
  # Every log file is written by the line file (redact/LogLine.h: LineFile,
  # given its records' encoding where a log has records of its own), which
  # masks each line and keeps it one line; the files that are not logs
  # (downloads, settings, dumps) are allowed by name, and a byte on a
  # wake-up pipe is no file. A logging library's own file
  # (spdlog's sinks, Poco's file channel) counts as a writer too: the
  # notice programs and the real-time library hand their lines to the line
  # file as well. Developers' helpers under tools/, probe/ and samples/
  # write as they like. Comment lines do not count.
  set(skip_folders "|tools|probes?|samples")
  set(pattern "(^|[^A-Za-z_0-9>.])::write[ \t]*\\(|std::o?fstream|(^|[^A-Za-z_0-9:])ofstream[ \t]+[A-Za-z_]|fwrite[ \t]*\\(|O_APPEND|QIODevice::Append|QFile::Append|ios(_base)?::app([^A-Za-z_]|$)|fopen[ \t]*\\([^,]*,[ \t]*\"a|spdlog::sinks|Poco::FileChannel")
  set(unless_line "^[ \t]*(//|[*])|::write[ \t]*\\([ \t]*[A-Za-z_.>-]*([Pp]ipe|[Ww]ake)[A-Za-z_0-9]*([^A-Za-z0-9]|$)")
  # A log's own files (one in a log/ folder, one named for a log, one that
  # declares a log class) open, write or cut no file by any road: a file
  # opened for writing, a write at an offset or gathered, a C stream's or
  # a descriptor's print, a Qt file opened for writing. A log whose records
  # are no text lines gives the line file its encoding
  # (LineFile::SetEncoding) and rewrites through it (RewriteInPlace).
  set(folder_rule "${log_file_rule}")
  set(folder_content "${log_file_content}")
  set(folder_pattern "O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|(^|[^A-Za-z_0-9])(::)?(creat|fdopen|freopen|pwrite|pwrite64|pwritev|writev|dprintf|fputs|fputc|putc|ftruncate)[ \t]*\\(|fopen[ \t]*\\([^,]*,[ \t]*\"[^\"]*[wa+]|QSaveFile|(QIODevice|QFile)::(WriteOnly|ReadWrite|Truncate)")
  set(where "the sources")
  set(advice "write the log through logline::LineFile (redact/LogLine.h), a log of records of its own with the file's encoding (LineFile::SetEncoding); a file that is no log is allowed by name in cmake/checks/CMakeLists.txt")
elseif(KIND STREQUAL "temporary_range")
  # A range-for over what a call's result points to: the loop keeps alive
  # only the reference the dereference gives, not the returned owner (a
  # shared or counted pointer), which is freed before the first step.
  set(pattern "for[ \t]*\\(.*[^:]:[ \t]*\\*[ \t]*[A-Za-z_][A-Za-z0-9_:.<>-]*[ \t]*\\(")
  set(where "the sources")
  set(advice "hold the call's result in a variable and walk what it points to")
elseif(KIND STREQUAL "test_wait")
  # A test's wait for something to happen whose limit is a bare figure
  # (Qt's own defaults of 5 and 30 s included): it holds on the plain build
  # and fails on time alone under the checkers, which run every program
  # several times slower. The waits: Qt's condition, signal, thread,
  # process and socket waits, a condition variable's or a future's timed
  # wait, and a test's own deadline (a clock plus a
  # span, a deadline timer, a loop while a clock is under a span). The limit
  # goes through testsupport::Patience, which grows it by the build's
  # slowdown, or through testsupport::Quiet where nothing must happen within
  # it, the test plays that time or the product promises the bound; a wait
  # for what a deadline has left (remainingTime) takes the deadline's. The
  # figure may stand on a later line of the call, which is read to its
  # closing parenthesis. A condition variable's wait on its lock names no
  # limit. A span in which something must not happen is
  # testsupport::StaysFalse, never a negated WaitFor, which grows every limit
  # by the slowdown (Quiet included): a thing that repeats then happens once
  # too often within it.
  set(tests_only TRUE)
  set(always "(EXPECT|ASSERT)_FALSE[ \t]*\\([ \t]*(testsupport::)?WaitFor[ \t]*\\(")
  set(qt_waits "QTest::qWaitFor[ \t]*\\(|QTRY_[A-Z_]*_WITH_TIMEOUT[ \t]*\\(|[A-Za-z0-9_)](\\.|->)wait[ \t]*\\([ \t]*[^) \t]")
  set(io_waits "(\\.|->)(waitFor(Started|Finished|ReadyRead|BytesWritten|Connected|Disconnected|NewConnection)|wait_for)[ \t]*\\(")
  set(deadlines "steady_clock::now[ \t]*\\([ \t]*\\)[ \t]*\\+|QDeadlineTimer[ \t]+[A-Za-z_]+[ \t]*[({]|QDeadlineTimer[ \t]*[({]|while[ \t]*\\(.*elapsed[ \t]*\\([ \t]*\\)[ \t]*<")
  set(pattern "${qt_waits}|${io_waits}|${deadlines}")
  set(call "(QTest::qWaitFor|QTRY_[A-Z_]*_WITH_TIMEOUT|wait|wait_for|waitFor[A-Za-z]*)[ \t]*\\(.*")
  set(unless_line "[.>]wait[ \t]*\\([ \t]*(lock|guard|hold|lk|l|g|[A-Za-z_]*[Ll]ock|[A-Za-z_]*[Gg]uard)[ \t]*[,)]")
  set(marker "(Patience|Quiet|remainingTime)[ \t]*\\(")
  set(where "the tests")
  set(advice "pass the limit through testsupport::Patience (testsupport/TestEnv.h), or testsupport::Quiet where nothing must happen within it or the test plays that time (testsupport::StaysFalse for a condition)")
elseif(KIND STREQUAL "program_mode")
  # A test's program (a script, a copied binary) made runnable by the test
  # itself: a file it wrote, by a write handle of its own process. Any child
  # another thread forks meanwhile holds that handle until its exec, and the
  # program cannot be started then ("Text file busy"); close-on-exec does
  # not close it before the exec. The test support writes and copies
  # programs by a child process (WriteProgram, CopyProgram) and sets a
  # folder's mode (SetFolderMode). A mode change that grants the right to
  # run, read to its closing parenthesis, is refused; one that does not
  # (a file made read-only) is let be, and so is a copy in this process of
  # what names no program (the build's or the system's programs, a
  # sleeper). Comment lines do not count.
  set(tests_only TRUE)
  set(pattern "setPermissions[ \t]*\\(|(^|[^A-Za-z_0-9])f?chmod[ \t]*\\(|QFile::copy[ \t]*\\(")
  set(call "(setPermissions|chmod|QFile::copy)[ \t]*\\(.*")
  set(grants "Exe(Owner|User|Group|Other)|S_IX(USR|GRP|OTH)|S_IRWX|[^0-9A-Za-z_.]0[0-7]*[1357][0-7]*([^0-9A-Za-z_.]|$)")
  set(programs "BinDir|/s?bin/|findExecutable|Sleeper|ProgramPath|Program[ \t]*\\(|[Ss]leep")
  set(needs "^(setPermissions|chmod).*(${grants})|^QFile::copy.*(${programs})")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the tests")
  set(advice "write a program with testsupport::WriteProgram, copy one with testsupport::CopyProgram, and give a folder its mode with testsupport::SetFolderMode (testsupport/Programs.h)")
elseif(KIND STREQUAL "pid_log")
  # A program's log found by its pid: a glob of log files with the pid in
  # the name, or the pid's mark on a line. The kernel hands a pid out again,
  # so an ended program's file or lines match too, and a test reads or
  # prints another run's. The test support's ProgramLog reads only what was
  # written since the start; a name handed to it is let be. The statement
  # is read to its closing parenthesis, and on to the next line where that
  # goes on with the call chain (a pid's .arg). Comment lines do not count.
  set(tests_only TRUE)
  set(pattern "\\.log\"|\"_ _%[0-9]_ _\"")
  set(call ".*")
  set(with_next_line TRUE)
  set(pid_word "([Pp]id|processId)")
  set(needs "\"[^\" ]*[*][^\"]*\".*${pid_word}|${pid_word}.*\"[^\" ]*[*]|_ _%[0-9]_ _.*${pid_word}")
  set(unless_line "^[ \t]*(//|[*])|ProgramLog")
  set(where "the tests")
  set(advice "read a started program's log with testsupport::ProgramLog (testsupport/ProgramLog.h), made right before the start")
elseif(KIND STREQUAL "program_end")
  # A test's wait for the end of a program it started, by Qt's own wait:
  # QProcess::waitForFinished answers false at once for a program that no
  # longer runs, and a test that served its event loop meanwhile (a WaitFor,
  # a signal's wait, a message sent) may have taken that end in already, so
  # a program that ended as asked, and early, fails the test. The test
  # support's Ended counts an end already taken in. Comment lines do not
  # count.
  set(tests_only TRUE)
  set(pattern "waitForFinished[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the tests")
  set(advice "wait with testsupport::Ended (testsupport/TestEnv.h), which counts an end the event loop already took in")
elseif(KIND STREQUAL "qt_lock")
  # Qt's locks and waits are built without the thread checker, which then
  # sees neither what they guard nor the order they make between threads:
  # every access under one reads as a race. The standard ones it sees.
  set(pattern "(^|[^A-Za-z_0-9])Q(Mutex|MutexLocker|RecursiveMutex|BasicMutex|ReadWriteLock|ReadLocker|WriteLocker|WaitCondition|Semaphore)([^A-Za-z_0-9]|$)")
  set(where "the sources")
  set(advice "guard with std::mutex / std::recursive_mutex and wait with std::condition_variable")
elseif(KIND STREQUAL "hidden_library")
  # The leak checker's entries for GLib's allocator, fontconfig, libudev and
  # SRT (cmake/sanitizers/lsan.supp) hold only while no code of ours calls those
  # libraries: a leak of ours through them would be hidden with theirs.
  # Tests count too.
  set(every_folder TRUE)
  set(pattern "#[ \t]*include[ \t]*[<\"](glib|glib-object|gio/|gobject/|gst/|fontconfig/|libudev|srt/)[A-Za-z0-9_/.-]*[>\"]")
  set(where "the sources")
  set(advice "reach GLib, fontconfig and libudev only through Qt, or narrow their entries in cmake/sanitizers/lsan.supp")
elseif(KIND STREQUAL "quick_widget")
  # A Qt Quick widget or view of Qt's own keeps every picture it drew when
  # it goes (widgets/QuickWidget.h says why); ours lets them go. Tests count
  # too.
  set(every_folder TRUE)
  # (A ';' reads as '_' here.)
  set(quick "QQuick(Widget|View)")
  set(pattern "new[ \t]+${quick}[ \t]*([({_]|$)|make_unique[ \t]*<[ \t]*${quick}[ \t]*>|^[ \t]*${quick}[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*([({]|$)")
  set(where "the sources")
  set(advice "make it a widgets::QuickWidget or widgets::QuickView (widgets/QuickWidget.h)")
elseif(KIND STREQUAL "program_start")
  # A program started by a fork of this process: a QProcess (Qt's forkfd),
  # system(), popen() or fork() itself. A fork of the big client copies its
  # page tables with the address space's lock held for writing, so every
  # other thread that touches a new page or maps memory (the window's
  # thread) waits the whole copy. ProgramRun spawns without a copy.
  # Developers' tools under tools/ start what they like; comment lines do
  # not count.
  set(skip_folders "|tools")
  set(qprocess "new[ \t]+QProcess([^A-Za-z_0-9]|$)|(^|[^A-Za-z_0-9:])QProcess[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[({_]|make_unique[ \t]*<[ \t]*QProcess[ \t]*>|QProcess::(startDetached|execute)[ \t]*[(]")
  # A call, not a member or a variable of that name: what stands before it
  # starts an expression.
  set(forks "(^|[=(,!&|?{]|return)[ \t]*(std::|::)?(fork|popen|system)[ \t]*[(]")
  set(pattern "${qprocess}|${forks}")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "start the program with ProgramRun (utils/ProgramRun.h): Start/Run, StartDetached, StartDetachedHere or RunAndWait")
elseif(KIND STREQUAL "environment_change")
  # A change of this process's environment once threads run: glibc's
  # setenv may move the list of variables while a program's start reads it
  # on the launcher thread. ProgramRun::ChangeEnvironment runs a change
  # under the lock each start copies the environment under; a program's
  # own set-up before its threads is allowed by file, and developers' tools
  # under tools/ set what they like. Comment lines do not count.
  set(skip_folders "|tools")
  set(pattern "(^|[^A-Za-z_0-9])(q?putenv|setenv|q?unsetenv|clearenv)[ \t]*[(]")
  set(unless_line "^[ \t]*(//|[*])|ChangeEnvironment")
  set(where "the sources")
  set(advice "change the environment inside ProgramRun::ChangeEnvironment (utils/ProgramRun.h)")
elseif(KIND STREQUAL "settings_object")
  # A QSettings made outside the settings layer (utils/Tools.h). Qt keeps
  # one cache of settings files for the whole process, for every file,
  # which the making and the dropping of any QSettings change under a lock
  # of Qt's that the thread checker cannot see (nor orders by): the layer
  # makes and drops every one under its own lock. Programs that do not
  # link the layer are allowed by file. Comment lines do not count.
  set(pattern "new[ \t]+QSettings([^A-Za-z_0-9]|$)|make_(unique|shared)[ \t]*<[ \t]*QSettings[ \t]*>|(^|[^A-Za-z_0-9:])QSettings[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[({_]|(^|[^A-Za-z_0-9:<])QSettings[ \t]*[({]")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "read and write settings through the settings layer (utils/Tools.h: ReadIni, ReadIniValues, ReadIniKeys, WriteIni, WriteIniValues, RemoveIni)")
elseif(KIND STREQUAL "ini_codec")
  # A settings file given a codec of its own: GBK alone writes "?" for a
  # letter it cannot hold (the "Ü" of a folder), which then reads back as
  # another path. Every settings file is read and written with the one
  # codec that escapes such letters (common/IniCodec.h), whoever links it.
  # Comment lines do not count.
  set(pattern "setIniCodec[ \t]*[(]")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "give a settings file its codec through inicodec::Open (common/IniCodec.h)")
elseif(KIND STREQUAL "modal_box")
  # A box modal to the whole program: Qt's application modality, which a
  # dialog's own exec() or setModal(true) gives too, or one of Qt's static
  # boxes (they run exec() themselves, parent or not). It blocks every
  # other window of the program, the tray icon's among them, so the tray
  # menu does not open while it is up. A box is modal to its own window
  # (widgets/RoomBox.h: MakeWindowModal), and a dialog's loop runs through
  # the one guard, which makes it so. An event loop's, a thread's or a
  # program's exec() is no box. Comment lines do not count.
  set(skip_folders "|tools|probes?|samples")
  set(ready "(QMessageBox::(warning|information|critical|question|about)|QFileDialog::get[A-Za-z]*|QInputDialog::get[A-Za-z]*|QColorDialog::getColor|QFontDialog::getFont)[ \t]*\\(")
  set(pattern "Qt::ApplicationModal|setModal[ \t]*\\([ \t]*true|(->|\\.)exec[ \t]*\\([ \t]*\\)|return[ \t]+exec[ \t]*\\([ \t]*\\)|${ready}")
  set(unless_line "^[ \t]*(//|[*])|([Ll]oop|[Aa]pp|[Aa]pplication|qApp|service|Service)[ \t]*(->|\\.)exec[ \t]*\\(|Application::exec")
  set(where "the sources")
  set(advice "make the box modal to its window: run it through RunRoomBox or RunRoomDialog, or call MakeWindowModal before show() (widgets/RoomBox.h); a box that must block everything is allowed by name in cmake/checks/CMakeLists.txt with its reason")
elseif(KIND STREQUAL "gui_platform")
  # Qt's GUI platform objects reached from code that runs on threads of its
  # own (the capture layer, the room service): Qt's screens, pixmaps,
  # cursor, windows and its X connection are the GUI thread's, and a
  # screen grab through them on another thread makes X events there that
  # Qt's GUI thread frees. A capture reads what it needs of Qt on the GUI
  # thread (the allowed file) and grabs through an X connection of its
  # own. A developer's tool (its GUI thread's) is let be. Comment lines do
  # not count.
  set(skip_folders "|tools")
  set(pattern "grabWindow[ \t]*\\(|QCursor|QPixmap|QScreen|primaryScreen|QGuiApplication::screens|QX11Info|platformNativeInterface|QWindow([^A-Za-z_0-9]|$)|#[ \t]*include[ \t]*<(QWidget|QWindow)>")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "read Qt's screen on the GUI thread (capture/ScreenFacts.cpp: CurrentScreenFacts) and grab through the capture's own X connection (capture/X11Capture.h: XcbLink)")
elseif(KIND STREQUAL "case_change")
  # A change or comparison of letter case through the C library, or cJSON's
  # case-blind member lookup (which lowers with the C library): both follow
  # the user's LC_CTYPE, and in a Turkish locale the lower case of 'I' is
  # the dotless 'ı', so "ID" no longer matches "id" nor "GZIP" "gzip".
  # Protocol text changes case through ascii/AsciiCase.h; a member call of
  # that name (x.tolower()) and a comment line do not count.
  set(c_case "(^|[^A-Za-z_0-9.>])(std::|::)?(tolower|toupper|towlower|towupper|strcasecmp|strncasecmp|strcasestr|wcscasecmp|wcsncasecmp|strcmpi|stricmp|_stricmp)[ \t]*[(]")
  set(cjson "cJSON_(GetObjectItem|HasObjectItem|DetachItemFromObject|DeleteItemFromObject|ReplaceItemInObject)[ \t]*[(]")
  set(pattern "${c_case}|${cjson}")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "change the case of protocol text with ascii/AsciiCase.h (ascii::ToLower, ascii::EqualsIgnoringCase, ...), and look cJSON members up by their exact name or an ASCII walk (StrunaJson::Member)")
elseif(KIND STREQUAL "auto_connect")
  # A connection made by the names of a child and a slot: connectSlotsByName
  # walks every child against every slot of the widget at each build, and a
  # slot named on_<child>_<signal> is connected a second time by the next
  # call anyone adds. The room connects by member pointers. Comment lines do
  # not count.
  set(pattern "connectSlotsByName|(^|[^A-Za-z_0-9])on_[A-Za-z0-9]+_[A-Za-z0-9]+[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "room code")
  set(advice "connect the child's signal by member pointer and give the slot a name of its own")
elseif(KIND STREQUAL "test_machine")
  # A test that leans on the machine it was written on: a library preloaded
  # by its path (ld.so splits LD_PRELOAD at blanks, so a build tree under
  # "Tavlo Projects" loads nothing), a bus socket's path put into an
  # address by hand (an address holds 107 bytes, a folder under a long
  # TMPDIR more, and D-Bus reads a blank or a letter beyond ASCII only
  # escaped), a build path read as Latin-1 (a clone under "Über Uns"), or
  # a case skipped for want of root without a note for the run as root (CI
  # runs the suite as an ordinary user, then the noted cases as root).
  # Reading whether something is preloaded is let be. Comment lines do not
  # count.
  set(tests_only TRUE)
  set(pattern "\"LD_PRELOAD\"|unix:path=|fromLatin1[ \t]*\\([ \t]*[A-Z][A-Z0-9_]*(PATH|DIR|LIB|FILE)[A-Z0-9_]*[ \t]*\\)|GTEST_SKIP[ \t]*\\([ \t]*\\).*[^A-Za-z_]root([^A-Za-z_]|$)")
  set(unless_line "^[ \t]*(//|[*])|qEnvironmentVariableIsEmpty[ \t]*\\([ \t]*\"LD_PRELOAD\"|BusAddress[ \t]*\\(")
  set(where "the tests")
  set(advice "preload through testsupport::PreloadVariables (testsupport/Preload.h), make a socket's path with testsupport::SocketPath and a bus address with testsupport::BusAddress (testsupport/SocketPath.h), read a build path with QFile::decodeName, skip for want of root with TAVLO_SKIP_UNLESS_ROOT (testsupport/TestEnv.h)")
elseif(KIND STREQUAL "class_key")
  # A class key written as text: a stored entry's prefix or a transfer key
  # spelled out beside its row, which then drifts from it (a second copy
  # of a key kept its old spelling, a reader of its own took the number
  # out of the key its own way). The rows (imora/ClassKeyTable.def) are
  # read here, so a new row is checked from the moment it is written; code
  # names a key by its ClassKey (classrules/ClassRules.h: KeyText, KeyFor,
  # UidIn). A literal counts alone, with a number or a %1 after it; a text
  # that only begins like a key and comments do not.
  set(table "${CMAKE_CURRENT_LIST_DIR}/../../signalling/include/imora/ClassKeyTable.def")
  file(STRINGS "${table}" rows REGEX "^IMORA_CLASS_KEY\\((Storage|Transfer),")
  set(keys "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^IMORA_CLASS_KEY\\([A-Za-z]+,[ \t]*[A-Za-z0-9_]+,[ \t]*\"([A-Za-z0-9_]+)\".*$" "\\1" key "${row}")
    list(APPEND keys "${key}")
  endforeach()
  list(LENGTH keys key_count)
  if(key_count LESS 10)
    message(FATAL_ERROR "class_key: only ${key_count} keys read from ${table}")
  endif()
  list(JOIN keys "|" key_alternatives)
  set(pattern "\"(${key_alternatives})(%[0-9]+|[0-9]+)?\"")
  set(unless_line "^[ \t]*(//|[*])")
  set(strip_comment TRUE)
  set(where "the sources")
  set(advice "name the key by its row: classrules::KeyText, KeyFor or UidIn with its ClassKey (classrules/ClassRules.h); a new key gets its row in signalling/include/imora/ClassKeyTable.def")
elseif(KIND STREQUAL "json_text")
  # JSON text read by Qt's parser itself: in an object that repeats a key,
  # Qt 5.15 never frees the array or object it drops, so a peer's reply,
  # notice or file grows the process with every read. The one door
  # (jsontext/JsonText.h) reads the same documents without the leak.
  # Comment lines do not count.
  # (A ';' reads as '_' here.)
  set(pattern "QJsonDocument[ \t]*::[ \t]*fromJson([^A-Za-z0-9]|$)")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "read JSON text with jsontext::Parse (jsontext/JsonText.h)")
elseif(KIND STREQUAL "job_owner")
  # A job of the room service's media or sink manager, or a part of the
  # whiteboard's frame, that reaches its owner: the owner's header included
  # or its class declared (to take the owner by pointer or reference), or
  # the owner naming a part its friend. A job is lent what it uses
  # (media/MediaJobParts.h, sinks/SinkJobParts.h, whiteboard/WBTexts.h for
  # the frame's texts), so the owner's fields and the rest of its face stay
  # its own; the owners' own files, their room kinds and the boards the
  # frame holds are allowed.
  set(owners "MediaManager|SinkManager|QtWBWidget")
  set(pattern "#[ \t]*include[ \t]*\"((media|sinks|whiteboard)/)?(${owners})\\.h\"|(^|[^A-Za-z0-9_])class[ \t]+(${owners})[ \t]*_|friend[ \t]+class[ \t]+(Media|Sink|WB)[A-Za-z0-9_]*[ \t]*_")
  set(unless_line "^[ \t]*(//|[*])")
  # Nor does a media or sink job take the media manager's public face to
  # reach a job or a value behind it: it is lent that job or value (a
  # manager's own files and its room kinds are named for it).
  set(folder_rule "(^|/)(media|sinks)/[^/]*$")
  set(folder_except "(^|/)(MediaManager|SinkManager)[^/]*$")
  set(folder_pattern "(^|[^A-Za-z0-9_])IRoomMediaManager([^A-Za-z0-9_]|$)")
  set(where "the room service and the whiteboard")
  set(advice "lend the job what it uses (media/MediaJobParts.h, sinks/SinkJobParts.h, whiteboard/WBTexts.h)")
elseif(KIND STREQUAL "scaler_cache")
  # A picture converter kept by FFmpeg's own cache: it compares the flags
  # the converter holds, which the converter changes itself for some sizes
  # (an odd width to BGRA), and so made a new converter for every picture.
  # The engine's Scaler (media_engine/src/Codecs.h) keeps one for what it
  # was asked. Comment lines do not count.
  set(pattern "sws_getCachedContext[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "keep the converter in a Scaler (platform/media_engine/src/Codecs.h)")
elseif(KIND STREQUAL "widget_updates")
  # A widget whose updates are off drops every repaint asked of it while
  # they are: a text set through QLabel, a level, a picture never reaches
  # the screen, and nothing tells its writer. A leaf its parent draws
  # (widgets/DrawnLeaves.h) keeps its updates on and its own paint event
  # ends there unpainted, so every writer's repaint reaches it. Comment
  # lines do not count.
  set(pattern "setUpdatesEnabled[ \t]*\\([ \t]*false|WA_UpdatesDisabled")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "let a parent draw the widget through DrawnLeaves (widgets/DrawnLeaves.h), which keeps its updates on")
elseif(KIND STREQUAL "exit_watch")
  # A program with windows whose main does not watch for an exit it did
  # not make: as its X server goes, Qt's xcb layer calls exit(1), and the
  # exit steps end the static objects under the threads still running
  # (joins that never return, freed tables, a crash report for no crash).
  # The file that makes the GUI application (or prepares it, for a class
  # of its own) calls unplannedexit::Watch() once for each such making,
  # after the log's Qt handler where its function installs one (Qt's word
  # of the broken connection passes through the watch first), and
  # unplannedexit::Planned() at the program's own end. Each application
  # made goes through PrepareGuiProgram() in its file: Xlib's word of the
  # broken connection, on any thread, then takes the same end, not an exit
  # of Xlib's own beside Qt's. A setup program (no base library) prepares
  # each through setup::PrepareSetupGui (common/SetupGui.h, given its own
  # log) instead, which ends the program at once at Qt's word and Xlib's
  # alike, so it needs no watch. Developers' tools under tools/ are let be; comment lines do not
  # count.
  set(skip_folders "|tools")
  set(file_rule TRUE)
  set(prepare "(PrepareGuiProgram|PrepareSetupGui)[ \t]*\\([^()]*\\)[ \t]*_")
  set(setup_prepare "PrepareSetupGui[ \t]*\\(")
  set(gui_app "Q(Gui)?Application")
  set(making "(^|[^A-Za-z_0-9:>.])${gui_app}[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[({]|make_(unique|shared)[ \t]*<[ \t]*${gui_app}[ \t]*>|new[ \t]+${gui_app}[ \t]*[({]")
  set(pattern "${prepare}|${making}")
  set(unless_line "^[ \t]*(//|[*])|void[ \t]+(PrepareGuiProgram|PrepareSetupGui)")
  set(watch "unplannedexit::Watch[ \t]*\\(")
  set(planned "unplannedexit::Planned[ \t]*\\(")
  set(handler "InstallQtMessageHandler[ \t]*\\(|InstallQtHandler[ \t]*\\(")
  set(where "the programs' mains")
  set(advice "call PrepareGuiProgram() (utils/GuiProgram.h; a setup program: setup::PrepareSetupGui(its own log), common/SetupGui.h) before each GUI application the file makes, unplannedexit::Watch() (utils/UnplannedExit.h) after the log's Qt handler, once for each, and unplannedexit::Planned() at each of the program's own ends")
elseif(KIND STREQUAL "io_error_handler")
  # Xlib's handler for a broken display connection, set anywhere but the
  # windowed programs' preparation: it would replace the one that takes the
  # program's single unplanned end, and Xlib's own exit would come back
  # beside Qt's. Comment lines do not count.
  set(pattern "XSetIOError(Exit)?Handler[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "leave the display's loss to PrepareGuiProgram() (utils/GuiProgram.h), whose handler ends the program through unplannedexit::EndAtOnce")
elseif(KIND STREQUAL "broken_pipe")
  # SIGPIPE set by library code: set unconditionally it replaces a handler
  # the program chose, and each copy of the rule drifts from the others. A
  # program's main decides for itself. Comment lines do not count.
  set(pattern "(sigaction|signal)[ \t]*\\([ \t]*SIGPIPE")
  set(unless_line "^[ \t]*(//|[*])")
  set(unless "(^|\n)int[ \t]+main[ \t]*\\(")
  set(where "the sources")
  set(advice "call spawnsignals::IgnoreBrokenPipes() (common/SpawnSignals.h), which keeps a handler of the program's own")
elseif(KIND STREQUAL "pool_callback")
  # An HTTP callback run on the request pool's thread: one that reads or
  # writes its owner's state races the owner's thread, and runs after the
  # owner is gone. Callers with an owner take the context form, whose
  # callbacks run on the owner's thread and never after it; the pool form is
  # left to a short list of owner-less reports whose callbacks only log.
  # Comment lines do not count.
  set(pattern "(GetOnPool|PostOnPool)[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "give the request its owner: NetworkManager::GetFor or PostFor (http/NetworkManager.h), whose callbacks run on the owner's thread and not after it")
elseif(KIND STREQUAL "reactor_handler")
  # A socket handed to Poco's reactor by itself: an idle reactor sleeps its
  # whole time-out and a new socket does not end that sleep, so the first
  # connect or join waited 250 ms. AddSocketHandlers (StrellCore.h) adds and
  # wakes.
  # Comment lines do not count.
  set(pattern "addEventHandler[ \t]*\\(")
  set(unless_line "^[ \t]*(//|[*])")
  set(where "the sources")
  set(advice "add the socket's handlers with AddSocketHandlers or StrellCore::addHandlers (realtime_signalling/core/StrellCore.h), which wake the reactor")
else()
  message(FATAL_ERROR "unknown KIND '${KIND}'")
endif()
string(REGEX REPLACE "[|,]" ";" roots "${ROOTS}")
string(REGEX REPLACE "[|,]" ";" allowed "${ALLOW}")
set(found 0)
foreach(root IN LISTS roots)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${root}/*.cpp" "${root}/*.h")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel "${root}" "${source}")
    if(tests_only)
      # Another check's fixtures under a tests/ folder wait wrongly on purpose.
      if(NOT rel MATCHES "(^|/)(tests|testsupport)/" OR rel MATCHES "/fixtures/")
        continue()
      endif()
    elseif(NOT every_folder AND rel MATCHES "(^|/)(tests|bench|fuzz${skip_folders})/")
      continue()
    endif()
    tavlo_path_allowed("${source}" "${allowed}" skip)
    if(skip)
      continue()
    endif()
    set(in_folder FALSE)
    if(DEFINED folder_rule AND rel MATCHES "${folder_rule}")
      set(in_folder TRUE)
    endif()
    # One list item a line: a ';', a bracket or a backslash of the text
    # would split or join items (CMake list syntax), and none of the
    # patterns needs one.
    file(READ "${source}" content)
    if(DEFINED unless AND content MATCHES "${unless}")
      continue()
    endif()
    # A file whose text marks it as one the folder's rule covers.
    if(DEFINED folder_content AND content MATCHES "${folder_content}")
      set(in_folder TRUE)
    endif()
    if(in_folder AND DEFINED folder_except AND rel MATCHES "${folder_except}")
      set(in_folder FALSE)
    endif()
    string(REGEX REPLACE "[][;\\]" "_" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    list(LENGTH lines line_count)
    set(number 0)
    set(previous "")
    if(file_rule)
      set(prepares "")
      set(setup_prepares 0)
      set(makings "")
      set(watches 0)
      set(planneds 0)
      set(function_handler FALSE)
      set(function_watches "")
      set(early_watches "")
    endif()
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      # An assertion whose call starts on the next line reads as one.
      set(joined "${line}")
      if(previous MATCHES "[(][ \t]*$")
        set(joined "${previous}${line}")
      endif()
      set(previous "${line}")
      # What a match is looked for in: the line, or its code before a
      # comment.
      set(code "${line}")
      if(strip_comment AND line MATCHES "^(.*)//")
        set(code "${CMAKE_MATCH_1}")
      endif()
      if(file_rule AND NOT line MATCHES "${unless_line}")
        # A function's braces stand alone at the line's start (the
        # tree's style): the handler counts in its own function only.
        if(line MATCHES "^[{]")
          set(function_handler FALSE)
          set(function_watches "")
        elseif(line MATCHES "^[}]")
          set(function_watches "")
        endif()
        if(code MATCHES "${handler}")
          set(function_handler TRUE)
          list(APPEND early_watches ${function_watches})
          set(function_watches "")
        endif()
        if(code MATCHES "${watch}")
          math(EXPR watches "${watches} + 1")
          if(NOT function_handler)
            list(APPEND function_watches ${number})
          endif()
        endif()
        if(code MATCHES "${planned}")
          math(EXPR planneds "${planneds} + 1")
        endif()
        if(code MATCHES "${prepare}")
          list(APPEND prepares ${number})
          if(code MATCHES "${setup_prepare}")
            math(EXPR setup_prepares "${setup_prepares} + 1")
          endif()
        elseif(code MATCHES "${making}")
          list(APPEND makings ${number})
        endif()
        continue()
      endif()
      if(DEFINED always AND joined MATCHES "${always}")
        get_filename_component(root_name "${root}" NAME)
        string(STRIP "${line}" text)
        message(STATUS "${root_name}/${rel}:${number}: ${KIND}: ${text}")
        math(EXPR found "${found} + 1")
      elseif(code MATCHES "${pattern}" OR
             (in_folder AND NOT line MATCHES "^[ \t]*(//|[*])" AND code MATCHES "${folder_pattern}"))
        if(DEFINED unless_line AND line MATCHES "${unless_line}")
          continue()
        endif()
        if(DEFINED marker OR DEFINED needs)
          # The call to its closing parenthesis, over as many lines as it
          # takes (40 at most: a condition may be a long lambda).
          string(REGEX MATCH "${call}" statement "${line}")
          if(statement STREQUAL "")
            set(statement "${line}")
          endif()
          set(next ${number})
          set(depth 1)
          while(depth GREATER 0)
            string(REGEX MATCHALL "[(]" opens "${statement}")
            string(REGEX MATCHALL "[)]" closes "${statement}")
            list(LENGTH opens open_count)
            list(LENGTH closes close_count)
            math(EXPR depth "${open_count} - ${close_count}")
            math(EXPR read "${next} - ${number}")
            if(depth LESS_EQUAL 0 OR next GREATER_EQUAL line_count OR read GREATER 40)
              break()
            endif()
            list(GET lines ${next} following)
            string(APPEND statement " ${following}")
            math(EXPR next "${next} + 1")
          endwhile()
          # A call chain going on at the next line's start (".arg(pid)").
          if(with_next_line AND next LESS line_count)
            list(GET lines ${next} following)
            if(following MATCHES "^[ \t]*[.]")
              string(APPEND statement " ${following}")
            endif()
          endif()
          if(DEFINED marker AND statement MATCHES "${marker}")
            continue()
          endif()
          if(DEFINED needs AND NOT statement MATCHES "${needs}")
            continue()
          endif()
        endif()
        if(DEFINED body_marker OR DEFINED body_needs)
          # The handler's body, from its line to the brace that closes its
          # first one (300 lines at most).
          set(body "")
          math(EXPR next "${number} - 1")
          set(depth 0)
          set(opened FALSE)
          while(next LESS line_count)
            list(GET lines ${next} following)
            string(APPEND body " ${following}")
            string(REGEX MATCHALL "[{]" opens "${following}")
            string(REGEX MATCHALL "[}]" closes "${following}")
            list(LENGTH opens open_count)
            list(LENGTH closes close_count)
            if(open_count GREATER 0)
              set(opened TRUE)
            endif()
            math(EXPR depth "${depth} + ${open_count} - ${close_count}")
            math(EXPR next "${next} + 1")
            math(EXPR read "${next} - ${number}")
            if((opened AND depth LESS_EQUAL 0) OR read GREATER 300)
              break()
            endif()
          endwhile()
          if(DEFINED body_marker AND body MATCHES "${body_marker}")
            continue()
          endif()
          if(DEFINED body_needs AND NOT body MATCHES "${body_needs}")
            continue()
          endif()
          # An allowed handler: "file@Handler" in ALLOW.
          string(REGEX MATCH "On[A-Za-z0-9_]+" handler "${line}")
          set(handler_allowed FALSE)
          foreach(allow IN LISTS allowed)
            if(allow MATCHES "@" AND "${source}@${handler}" MATCHES "/${allow}$")
              set(handler_allowed TRUE)
            endif()
          endforeach()
          if(handler_allowed)
            continue()
          endif()
        endif()
        get_filename_component(root_name "${root}" NAME)
        string(STRIP "${line}" text)
        message(STATUS "${root_name}/${rel}:${number}: ${KIND}: ${text}")
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
    if(file_rule)
      # The makings: each preparation, or each application made where the
      # file prepares none.
      set(sites "${prepares}")
      if("${sites}" STREQUAL "")
        set(sites "${makings}")
      endif()
      list(LENGTH sites site_count)
      get_filename_component(root_name "${root}" NAME)
      set(faults "")
      set(index 0)
      # The setup door ends the program itself: no watch, no planned end.
      list(LENGTH prepares prepare_count)
      if(prepare_count GREATER 0 AND setup_prepares EQUAL prepare_count)
        set(sites "")
      endif()
      foreach(site IN LISTS sites)
        if(index GREATER_EQUAL watches)
          list(APPEND faults "${site}: ${KIND}: ${site_count} GUI application(s), ${watches} unplannedexit::Watch()")
        elseif(planneds EQUAL 0)
          list(APPEND faults "${site}: ${KIND}: no unplannedexit::Planned() at the program's end")
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
      # Applications beyond the file's preparations: made without one.
      list(LENGTH prepares prepare_count)
      set(index 0)
      foreach(making IN LISTS makings)
        if(index GREATER_EQUAL prepare_count)
          list(APPEND faults "${making}: ${KIND}: a GUI application made without PrepareGuiProgram()")
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
      if(site_count GREATER 0)
        foreach(early IN LISTS early_watches)
          list(APPEND faults "${early}: ${KIND}: unplannedexit::Watch() before the log's Qt handler")
        endforeach()
      endif()
      foreach(fault IN LISTS faults)
        message(STATUS "${root_name}/${rel}:${fault}")
        math(EXPR found "${found} + 1")
      endforeach()
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(STATUS "${found} ${KIND}(s) in ${where}")
  message(FATAL_ERROR "${advice}")
endif()
