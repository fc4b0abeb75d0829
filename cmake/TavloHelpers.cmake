# Shared CMake idioms: one function per kind of target.

set(TAVLO_WARNINGS -Wall -Wextra)
if(TAVLO_WERROR)
  list(APPEND TAVLO_WARNINGS -Werror)
endif()

# Every test's time-out is the plain build's figure, grown here by the
# checkers' slowdown (TAVLO_TEST_SLOWDOWN): a checked program is several
# times slower, and a raw figure set beside a test would fail it for that
# alone. Each argument is passed on whole (ARGV<n>), so a list value such as
# LABELS or ENVIRONMENT stays one value. tavlo-test-timeouts
# (cmake/checks/TestTimeouts.cmake) refuses the ways around this.
include_guard(GLOBAL)
function(set_tests_properties)
  set(tests "")
  set(i 0)
  while(i LESS ARGC AND NOT "${ARGV${i}}" STREQUAL "PROPERTIES")
    list(APPEND tests "${ARGV${i}}")
    math(EXPR i "${i} + 1")
  endwhile()
  math(EXPR i "${i} + 1")
  while(i LESS ARGC)
    set(key "${ARGV${i}}")
    math(EXPR i "${i} + 1")
    if(NOT i LESS ARGC)
      message(FATAL_ERROR "set_tests_properties(${tests}): ${key} has no value")
    endif()
    set(value "${ARGV${i}}")
    math(EXPR i "${i} + 1")
    if(key STREQUAL "TIMEOUT" AND value)
      if(NOT value MATCHES "^[0-9]+$")
        message(FATAL_ERROR "set_tests_properties(${tests}): TIMEOUT ${value} is not whole seconds")
      endif()
      math(EXPR value "${value} * ${TAVLO_TEST_SLOWDOWN}")
    endif()
    _set_tests_properties(${tests} PROPERTIES ${key} "${value}")
  endwhile()
endfunction()

# The module every QZ_LOG line of a target names: the target's own name unless
# LOG_MODULE gives another. TYPE names the log a target's QZ_LOG lines go to
# (a LogManager::LOG_TYPE, the main type's by default); QUALIFIED gives their
# function names with namespaces.
function(tavlo_log_module name module)
  cmake_parse_arguments(A "QUALIFIED" "TYPE" "" ${ARGN})
  if(NOT module)
    set(module ${name})
  endif()
  target_compile_definitions(${name} PRIVATE QZ_LOG_MODULE="${module}")
  if(A_TYPE)
    target_compile_definitions(${name} PRIVATE QZ_LOG_TYPE=LogManager::${A_TYPE})
  endif()
  if(A_QUALIFIED)
    target_compile_definitions(${name} PRIVATE QZ_LOG_QUALIFIED)
  endif()
endfunction()

# Files compiled into the programs carry no modification time. Every picture
# loaded from them (a style sheet's url(), a QPixmap, an icon) asks for its
# file's time to key the picture cache, and turning a stored time into local
# time reads the system's zone file again each time; with no time stored
# there is nothing to turn. The files themselves are the same. AUTORCC takes
# the options from CMAKE_AUTORCC_OPTIONS; qt5_add_resources, and the QML
# compiler's resources that go through it, from the wrapper below; an rcc
# command of our own passes TAVLO_RCC_OPTIONS.
set(TAVLO_RCC_OPTIONS --format-version 1)
set(CMAKE_AUTORCC_OPTIONS ${TAVLO_RCC_OPTIONS})
function(qt5_add_resources outfiles)
  unset(tavlo_compiled_resources)
  _qt5_add_resources(tavlo_compiled_resources ${ARGN} OPTIONS ${TAVLO_RCC_OPTIONS})
  set(${outfiles} ${${outfiles}} ${tavlo_compiled_resources} PARENT_SCOPE)
endfunction()

# The version script every shared library links (see the file).
set(TAVLO_OUTSIDE_SYMBOLS_MAP ${CMAKE_CURRENT_LIST_DIR}/OutsideSymbols.map)

# tavlo_add_library(name [SHARED|STATIC|OBJECT] SOURCES ... [PCH] [PCH_HEADERS h ...] [LOG_MODULE m]
#                   [LOG_TYPE t] [LOG_QUALIFIED])   (see tavlo_log_module)
#
# A SHARED library is made of two targets:
#   <name>_internal  an OBJECT library: the library's sources, compiled once
#                    with -fvisibility=hidden -fvisibility-inlines-hidden.
#                    Its PUBLIC usage requirements are what the sources need
#                    (the private header folders, ACE, curl, ...).
#   <name>           the shared library built from those objects. Only what
#                    the library's export macro marks (QZ_API, IMORA_API, one
#                    per library, in its include/ headers) leaves the .so;
#                    its consumers see include/ and the API dependencies only.
#                    It links with --no-undefined, so an API symbol that lost
#                    its macro fails the link of the first user, not a program
#                    at start-up.
# Tests of a library's internals, and the few tools that share them (the
# back-end stand-in shares the codec and cipher of imora_svc), link
# <name>_internal instead of <name>. Two rules keep each library's code in
# a process exactly once (one copy of every singleton and global):
#   - an executable links either <name>_internal or <name>, never both, and
#     never <name>_internal while another library it links brings <name>;
#   - CMake adds an object library's objects only to the targets that link it
#     directly (further down it passes on its usage requirements alone), so
#     every executable that needs the internals names <name>_internal itself.
# The folder's CMakeLists sets the internal target's requirements and the
# shared target's interface: target_include_directories(<name> INTERFACE
# include) and target_link_libraries(<name> PUBLIC <what the API needs>).
#
# PCH adds the precompiled Qt headers; PCH_HEADERS adds more (or others).
function(tavlo_add_library name)
  cmake_parse_arguments(A "SHARED;STATIC;OBJECT;PCH;LOG_QUALIFIED" "LOG_MODULE;LOG_TYPE" "SOURCES;PCH_HEADERS" ${ARGN})
  set(kind SHARED)
  if(A_STATIC)
    set(kind STATIC)
  elseif(A_OBJECT)
    set(kind OBJECT)
  endif()
  set(impl ${name})
  if(kind STREQUAL "SHARED")
    set(impl ${name}_internal)
    add_library(${impl} OBJECT ${A_SOURCES})
    add_library(tavlo::${impl} ALIAS ${impl})
    set_target_properties(${impl} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    add_library(${name} SHARED)
    target_link_libraries(${name} PRIVATE ${impl})
    # Outside libraries' inline code stays inside (cmake/OutsideSymbols.map);
    # the library's own calls bind inside it, without a symbol lookup.
    target_link_options(${name} PRIVATE -Wl,--no-undefined
      -Wl,--version-script=${TAVLO_OUTSIDE_SYMBOLS_MAP} -Wl,-Bsymbolic-functions)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TAVLO_OUTSIDE_SYMBOLS_MAP})
  else()
    add_library(${name} ${kind} ${A_SOURCES})
  endif()
  add_library(tavlo::${name} ALIAS ${name})
  set_target_properties(${impl} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_options(${impl} PRIVATE ${TAVLO_WARNINGS})
  set(log_road "")
  if(A_LOG_TYPE)
    list(APPEND log_road TYPE ${A_LOG_TYPE})
  endif()
  if(A_LOG_QUALIFIED)
    list(APPEND log_road QUALIFIED)
  endif()
  if(A_LOG_MODULE)
    tavlo_log_module(${impl} "${A_LOG_MODULE}" ${log_road})
  else()
    tavlo_log_module(${impl} "${name}" ${log_road})
  endif()
  if(A_PCH)
    tavlo_qt_pch(${impl})
  endif()
  if(A_PCH_HEADERS)
    target_precompile_headers(${impl} PRIVATE ${A_PCH_HEADERS})
  endif()
endfunction()

# tavlo_add_program(name SOURCES ... [LOG_MODULE m])
function(tavlo_add_program name)
  cmake_parse_arguments(A "" "LOG_MODULE" "SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_log_module(${name} "${A_LOG_MODULE}")
  # Every program's lines leave through the line road (redact/LogLine.h).
  target_link_libraries(${name} PRIVATE tavlo::redact)
  tavlo_thread_checker_handovers(${name})
endfunction()

# A thread-checker build links Qt's hand-overs as the checker sees them
# (platform/thread_checker) into every program and test; a leak-checker build
# links the close that keeps system libraries loaded and the reading of its
# leak report at exit (platform/leak_checker); every checker tree links the
# tree's checker options (sanitizers/CheckerOptions.cmake).
function(tavlo_thread_checker_handovers name)
  if(TARGET tavlo_qt_handovers)
    target_link_libraries(${name} PRIVATE tavlo_qt_handovers)
  endif()
  if(TARGET tavlo_kept_libraries)
    target_link_libraries(${name} PRIVATE tavlo_kept_libraries)
  endif()
  if(TARGET tavlo_checker_options)
    target_link_libraries(${name} PRIVATE tavlo_checker_options)
  endif()
endfunction()

# Called once, after every folder: the programs made with add_executable
# itself (a test's helper program, a build tool) get the same as those made
# with the functions above, so no program of a checker's build runs without.
function(tavlo_checkers_in_every_program)
  if(NOT TARGET tavlo_qt_handovers AND NOT TARGET tavlo_kept_libraries AND NOT TARGET tavlo_checker_options)
    return()
  endif()
  tavlo_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    if(NOT "tavlo_qt_handovers" IN_LIST links AND NOT "tavlo_kept_libraries" IN_LIST links AND
       NOT "tavlo_checker_options" IN_LIST links)
      tavlo_thread_checker_handovers(${target})
    endif()
  endforeach()
endfunction()

function(tavlo_qt_pch name)
  target_precompile_headers(${name} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QDateTime>
    <QtCore/QVariant> <QtCore/QJsonObject> <QtCore/QJsonDocument> <QtCore/QDir>
    <QtCore/QFile> <QtCore/QMap> <QtCore/QThread> <QtCore/QTimer>
    <functional> <memory> <mutex> <string> <vector> <map>)
endfunction()

# tavlo_add_test(name SOURCES ... LIBS ... [LABEL unit|net|gui|backend]
#                [TIMEOUT s] [GUI] [XVFB] [SCREEN WxH] [PROCESSES filter ...])
# One executable per tests/ folder. Each gtest suite becomes its own ctest
# entry ("program:Suite"), so ctest -j runs them in parallel; the shared test
# main gives every process its own temporary HOME and XDG folders and the
# offscreen platform. XVFB with PROCESSES: one run per gtest filter, each in
# a process of its own ("program:filter"), for cases that start the program
# in-process and cannot share it.
set(TAVLO_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TavloTestSuites.cmake")
# A virtual X screen of a test run's own (XVFB): the number its server
# announces, its own cookie, alive until the run ends.
set(TAVLO_OWN_SCREEN "${CMAKE_CURRENT_LIST_DIR}/../platform/testsupport/own_screen.sh")
set(TAVLO_RUN_BENCH_SHORT "${CMAKE_CURRENT_LIST_DIR}/RunBenchShort.cmake")

function(tavlo_add_test name)
  cmake_parse_arguments(A "GUI;XVFB" "LABEL;TIMEOUT;SCREEN" "SOURCES;LIBS;PROCESSES" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # The suites are registered when ctest starts, past set_tests_properties
  # below: their limits are grown here.
  math(EXPR suite_timeout "${A_TIMEOUT} * ${TAVLO_TEST_SLOWDOWN}")
  math(EXPR suite_limit "900 * ${TAVLO_TEST_SLOWDOWN}")
  # The virtual X server's screen (XVFB).
  if(NOT A_SCREEN)
    set(A_SCREEN 1280x800)
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_log_module(${name} "")
  if(A_GUI OR A_XVFB)
    target_link_libraries(${name} PRIVATE tavlo::testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE tavlo::testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Qt5::Test)
  tavlo_thread_checker_handovers(${name})
  set_property(GLOBAL APPEND PROPERTY TAVLO_TEST_TARGETS ${name})
  if(A_XVFB)
    # Window capture and the like need a real X server: run the whole
    # executable once under a virtual one, with the session bus a desktop
    # session has.
    set(runs "${name}")
    foreach(filter IN LISTS A_PROCESSES)
      list(APPEND runs "${name}:${filter}")
    endforeach()
    if(A_PROCESSES)
      list(REMOVE_AT runs 0)
    endif()
    foreach(run IN LISTS runs)
      set(filter_args)
      if(NOT run STREQUAL name)
        string(REPLACE "${name}:" "" filter "${run}")
        set(filter_args "--gtest_filter=${filter}")
      endif()
      add_test(NAME ${run}
        COMMAND dbus-run-session -- bash ${TAVLO_OWN_SCREEN} ${A_SCREEN} $<TARGET_FILE:${name}>
          ${filter_args})
      set_tests_properties(${run} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;TAVLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAVLO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TAVLO_CTEST_NAME=${run}")
    endforeach()
  else()
    # The source and program folders are compiled into the test support
    # library, so each test needs only the one environment entry.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${TAVLO_TEST_SUITES_SCRIPT}\")
tavlo_add_test_suites(\"$<TARGET_FILE:${name}>\" \"${name}\" \"${A_LABEL}\" ${suite_timeout} ${suite_limit})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()

# tavlo_add_bench(name [OWN_MAIN] [NO_GOAL] [SCREEN] SOURCES ... LIBS ...
#                 [SHORT_ARGS ...] [SHORT_SKIP regex]): a benchmark takes its
# two sides in turns and reports them with the turns helper
# (testsupport/Turns.h), Google Benchmark where it times a loop. Its figures
# come from a timing build; every build with benchmarks runs each once in
# the short mode as the test bench_short:<name> (label bench,
# cmake/RunBenchShort.cmake): one round, every goal judged missed, passing
# when it runs through and returns 1 with its verdict (NO_GOAL: figures
# only, passing on 0). SHORT_ARGS are its command line there; SCREEN runs
# it on a virtual X screen of its own; output matching SHORT_SKIP (what it
# says when an input that the build does not make is missing) skips it.
function(tavlo_add_bench name)
  if(NOT TAVLO_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "OWN_MAIN;NO_GOAL;SCREEN" "SHORT_SKIP" "SOURCES;LIBS;SHORT_ARGS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_log_module(${name} "")
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchturns benchmark::benchmark)
  set(expect verdict)
  if(NOT A_OWN_MAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
    set(A_NO_GOAL TRUE)
  endif()
  if(A_NO_GOAL)
    set(expect plain)
  endif()
  set(screen "")
  if(A_SCREEN)
    set(screen ${TAVLO_OWN_SCREEN})
  endif()
  string(REPLACE ";" "|" short_args "${A_SHORT_ARGS}")
  add_test(NAME bench_short:${name}
    COMMAND ${CMAKE_COMMAND} -DBENCH=$<TARGET_FILE:${name}> "-DARGS=${short_args}" -DEXPECT=${expect}
            -DSCREEN=${screen} -P ${TAVLO_RUN_BENCH_SHORT})
  set_tests_properties(bench_short:${name} PROPERTIES LABELS bench TIMEOUT 90)
  if(A_SHORT_SKIP)
    set_tests_properties(bench_short:${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${A_SHORT_SKIP}")
  endif()
endfunction()

# The runtime stack (component layer, AV runtime, shims, engine stand-in):
# hidden symbols, inline functions included, and no unique binding (a
# STB_GNU_UNIQUE symbol pins its library in memory, so dlclose would not
# unload it).
function(tavlo_runtime_stack_flags name)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# tavlo_add_component(name SOURCES ... [LIBS ...] [OUTPUT_DIR dir]
#                     [ENTRY_POINTS f ...])
# A component library of the runtime stack: a shared library reached with
# dlopen whose only exports are its entry points (COM_ENTRY_POINT;
# DllGetClassObject and DllCanUnloadNow unless ENTRY_POINTS names others).
# The component_symbols_<name> test checks its dynamic symbols.
function(tavlo_add_component name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;LIBS;ENTRY_POINTS" ${ARGN})
  if(NOT A_ENTRY_POINTS)
    set(A_ENTRY_POINTS DllGetClassObject DllCanUnloadNow)
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  add_library(tavlo::${name} ALIAS ${name})
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_runtime_stack_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL -Wl,-Bsymbolic-functions)
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
  endif()
  string(REPLACE ";" "|" entries "${A_ENTRY_POINTS}")
  set_target_properties(${name} PROPERTIES TAVLO_ENTRY_POINTS "${entries}")
  set_property(GLOBAL APPEND PROPERTY TAVLO_COMPONENTS ${name})
endfunction()

# Debug information. The products (the program layout's rows and every
# library and object library linked into them) keep full information; tests,
# the stand-ins, probes and benchmarks get line tables only (-g1): a backtrace
# still names file and line, their objects are a quarter of the size, and
# they compile in about two thirds of the time. TAVLO_TEST_DEBUG_INFO=full
# gives them full information for a debugger session.
set(TAVLO_TEST_DEBUG_INFO "lines" CACHE STRING "Debug information of tests and tools: lines (-g1) or full")
set_property(CACHE TAVLO_TEST_DEBUG_INFO PROPERTY STRINGS lines full)

function(tavlo_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tavlo_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Adds target and every target it links, directly or through usage
# requirements, to the list named by out; the imported ones go to the list
# named by <out>_imported.
function(tavlo_link_closure target out)
  set(seen ${${out}})
  set(imported_seen ${${out}_imported})
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(item IN_LIST seen OR item IN_LIST imported_seen)
      continue()
    endif()
    if(imported)
      list(APPEND imported_seen ${item})
    else()
      list(APPEND seen ${item})
    endif()
    get_target_property(type ${item} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link AND NOT link MATCHES "-NOTFOUND$")
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
  set(${out}_imported ${imported_seen} PARENT_SCOPE)
endfunction()

# The imported libraries whose usage requirements (definitions among them)
# reach a target's own compiles: its direct links, then what each of them
# passes on through its interface, never a library another one links
# privately ($<LINK_ONLY:...>).
function(tavlo_usage_imports target out)
  set(seen)
  set(imports)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo)
  endif()
  while(todo)
    list(POP_FRONT todo item)
    if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      list(APPEND imports ${item})
    endif()
    get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS interface_links)
      if(link AND NOT link MATCHES "-NOTFOUND$")
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${imports} PARENT_SCOPE)
endfunction()

# Called once, after every folder and the layout.
function(tavlo_reduce_tool_debug_info)
  if(NOT TAVLO_TEST_DEBUG_INFO STREQUAL "lines")
    return()
  endif()
  set(products)
  get_property(layout_targets GLOBAL PROPERTY TAVLO_PRODUCT_TARGETS)
  foreach(product IN LISTS layout_targets)
    tavlo_link_closure(${product} products)
  endforeach()
  tavlo_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(reduced)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target IN_LIST products OR NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
      continue()
    endif()
    # The last -g option wins; only where the build type asks for debug
    # information at all.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    # Tests and tools need no full optimizer: -Og keeps the few passes that
    # matter and halves the time spent generating their inline and template
    # code. Benchmarks compare with code compiled as the products are.
    # Components keep the products' flags: out of line, the standard
    # library's templates would join their exports.
    get_target_property(entry_points ${target} TAVLO_ENTRY_POINTS)
    if(NOT (TAVLO_BENCH AND TAVLO_BENCH_TIMING) AND NOT entry_points)
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
    endif()
    list(APPEND reduced ${target})
  endforeach()
  list(LENGTH products product_count)
  list(LENGTH reduced reduced_count)
  message(STATUS "Debug information: full for ${product_count} product targets, line tables for ${reduced_count} others")
  message(DEBUG "Full debug information: ${products}")
endfunction()

# Precompiled headers for the test programs: GoogleTest, the Qt Core and
# QtTest headers and the standard headers the tests use most, compiled once
# and reused by every test (parsing them was about half of a test file's
# compile time). A precompiled header is only valid with the definitions it
# was made with, so tests that link an outside library which defines macros
# for every includer (Poco's _FILE_OFFSET_BITS, _XOPEN_SOURCE) share one made
# with that library; Qt's QT_<module>_LIB definitions do not matter, none of
# these headers looks at them. GCC only: other compilers' precompiled headers
# are stricter about definitions on the command line.
option(TAVLO_TEST_PCH "Share precompiled headers among the test programs" ON)
set(TAVLO_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QVariant>
  <QtCore/QDateTime> <QtCore/QElapsedTimer> <QtCore/QJsonObject> <QtCore/QJsonDocument>
  <QtCore/QJsonArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QTemporaryDir>
  <QtCore/QMap> <QtCore/QPointer> <QtCore/QThread> <QtCore/QTimer> <QtCore/QProcess>
  <QtCore/QCoreApplication> <QtCore/QRegularExpression> <QtTest/QSignalSpy>
  <algorithm> <atomic> <chrono> <condition_variable> <functional> <map> <memory> <mutex>
  <string> <thread> <vector>)

# Called once, after every folder: gives each test of tavlo_add_test the
# precompiled header of its kind.
function(tavlo_share_test_pch)
  if(NOT TAVLO_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(tests GLOBAL PROPERTY TAVLO_TEST_TARGETS)
  # Options every target has (a sanitizer build's -fsanitize) are the shared
  # header's too.
  get_directory_property(tree_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  set(kinds)
  foreach(test IN LISTS tests)
    # A test compiled with flags of its own (a sanitizer on one test) cannot
    # use a header made without them.
    get_target_property(own_options ${test} COMPILE_OPTIONS)
    if(own_options AND tree_options)
      list(REMOVE_ITEM own_options ${tree_options})
    endif()
    if(own_options MATCHES "-fsanitize")
      continue()
    endif()
    tavlo_usage_imports(${test} closure_imported)
    # The outside libraries that define macros for their users.
    set(kind)
    foreach(lib IN LISTS closure_imported)
      if(lib MATCHES "^(Qt5|GTest)::")
        continue()
      endif()
      get_target_property(definitions ${lib} INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(options ${lib} INTERFACE_COMPILE_OPTIONS)
      if(definitions OR options MATCHES "(^|;)-D")
        list(APPEND kind ${lib})
      endif()
    endforeach()
    list(SORT kind)
    string(REPLACE ";" "," key "${kind}")
    if(NOT key)
      set(key plain)
    endif()
    list(FIND kinds "${key}" index)
    if(index EQUAL -1)
      list(LENGTH kinds index)
      list(APPEND kinds "${key}")
      # The owner is a test program like the others, so its flags are theirs.
      set(owner tavlo_test_pch_${index})
      set(main ${CMAKE_BINARY_DIR}/tavlo_test_pch_main.cpp)
      file(CONFIGURE OUTPUT ${main} CONTENT "int main()\n{\n    return 0;\n}\n")
      add_executable(${owner} EXCLUDE_FROM_ALL ${main})
      target_compile_options(${owner} PRIVATE ${TAVLO_WARNINGS})
      target_link_libraries(${owner} PRIVATE testsupport GTest::gtest GTest::gmock Qt5::Test ${kind})
      target_precompile_headers(${owner} PRIVATE ${TAVLO_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${test} REUSE_FROM tavlo_test_pch_${index})
  endforeach()
  list(LENGTH kinds count)
  message(STATUS "Test precompiled headers: ${count} kinds (${kinds})")
endfunction()

# Programs that start the rest of the product at run time from their own
# folder: the client starts the report program, opens the room libraries,
# the engine set (lib/Strell8), the effect folder's programs and libraries
# (bin/QZEffect) and the browser's sub-process; the report program starts
# the client again.
set(TAVLO_STARTS_PRODUCT QZClient QZReport)

# tavlo_test_runs_product(target): target (a test or a library tests link)
# starts a program of the product that starts or opens the others, so
# building it builds the whole program layout (the `product` target) and
# the stand-in's helpers: one suite built alone in a fresh tree runs as in a
# full build.
function(tavlo_test_runs_product target)
  add_dependencies(${target} product)
endfunction()

# Called once, after the layout: every test target that depends on one of
# TAVLO_STARTS_PRODUCT, itself or through a library it links (the room
# harness), gets the whole product; and the test targets with their sources
# are written to tavlo-test-targets.txt for scripts/test's subset runs.
function(tavlo_test_runtime_deps)
  get_property(tests GLOBAL PROPERTY TAVLO_TEST_TARGETS)
  get_property(fuzz GLOBAL PROPERTY TAVLO_FUZZ_TARGETS)
  list(APPEND tests ${fuzz})
  set(listing "")
  foreach(test IN LISTS tests)
    set(closure)
    tavlo_link_closure(${test} closure)
    set(runs FALSE)
    foreach(item IN LISTS closure)
      get_target_property(deps ${item} MANUALLY_ADDED_DEPENDENCIES)
      foreach(dep IN LISTS deps)
        if(dep IN_LIST TAVLO_STARTS_PRODUCT OR dep STREQUAL "product")
          set(runs TRUE)
        endif()
      endforeach()
    endforeach()
    if(runs)
      tavlo_test_runs_product(${test})
    endif()
    get_target_property(dir ${test} SOURCE_DIR)
    get_target_property(sources ${test} SOURCES)
    set(files)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|cc|cxx)$")
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${dir}")
        list(APPEND files "${source}")
      endif()
    endforeach()
    # Tabs between the files too: a clone's path may hold blanks.
    list(JOIN files "\t" files)
    string(APPEND listing "${test}\t${files}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/tavlo-test-targets.txt "${listing}")
  get_property(clang_fuzz GLOBAL PROPERTY TAVLO_CLANG_FUZZ_TARGETS)
  list(APPEND fuzz ${clang_fuzz})
  list(JOIN fuzz "\n" fuzz)
  file(WRITE ${CMAKE_BINARY_DIR}/tavlo-fuzz-targets.txt "${fuzz}\n")
endfunction()

# Fuzz targets: one LLVMFuzzerTestOneInput per wire decoder, fed its seeds.
# TAVLO_FUZZ_ENGINE=replay (any compiler, CI's): the target's main replays
# the seeds and a bounded number of seeded mutations of them
# (platform/testsupport/fuzz/FuzzReplay.cpp), a ctest of a few seconds
# (label fuzz). libfuzzer (clang, scripts/test --fuzz): libFuzzer's own
# main, coverage-guided, for as long as TAVLO_FUZZ_SECONDS says, new inputs
# kept in the build tree's fuzz-corpus/<target>.
set(TAVLO_FUZZ_ENGINE "replay" CACHE STRING "How fuzz targets run: replay or libfuzzer")
set_property(CACHE TAVLO_FUZZ_ENGINE PROPERTY STRINGS replay libfuzzer)
set(TAVLO_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../platform/testsupport/fuzz/FuzzReplay.cpp)

# tavlo_add_fuzz(name CHECKED SOURCES ... [LIBS ...] SEEDS folder [RUNS n])
# CHECKED: in a tree without the checkers (CI's), the target is built with
# ASan+UBSan and the tree's checker options, so its replay stops at an
# out-of-bounds read of the code compiled into it: SOURCES lists the
# decoder's own sources beside the fuzzer, not only its library in LIBS.
# Every target is one (the fuzz_listing check refuses one that is not).
function(tavlo_add_fuzz name)
  if(NOT TAVLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "CHECKED" "SEEDS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 200000)
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_log_module(${name} "")
  # The decoder's own sources (those beside the fuzz/ ones) compiled in under
  # the checkers take the place of their plain objects in a library's
  # internals (an OBJECT library, whose objects link whole): one copy of
  # each, the checked one.
  set(own)
  foreach(source IN LISTS A_SOURCES)
    if(NOT source MATCHES "(^|/)fuzz/")
      get_filename_component(base "${source}" NAME)
      string(REGEX REPLACE "([.+])" "\\\\\\1" base "${base}")
      list(APPEND own "${base}")
    endif()
  endforeach()
  list(JOIN own "|" own)
  foreach(lib IN LISTS A_LIBS)
    set(type "")
    if(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      get_target_property(type ${lib} TYPE)
    endif()
    if(A_CHECKED AND own AND type STREQUAL "OBJECT_LIBRARY")
      # Linked through a library of the target's own, the internals give
      # their usage requirements alone; their objects come in filtered.
      if(NOT TARGET ${name}_internals)
        add_library(${name}_internals INTERFACE)
        target_link_libraries(${name} PRIVATE ${name}_internals)
      endif()
      target_link_libraries(${name}_internals INTERFACE ${lib})
      target_sources(${name} PRIVATE "$<FILTER:$<TARGET_OBJECTS:${lib}>,EXCLUDE,/(${own})\\.o$>")
    else()
      target_link_libraries(${name} PRIVATE ${lib})
    endif()
  endforeach()
  set(corpus)
  if(TAVLO_FUZZ_ENGINE STREQUAL "libfuzzer")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
  else()
    target_sources(${name} PRIVATE ${TAVLO_FUZZ_REPLAY_MAIN})
    if(A_CHECKED AND NOT SANITIZE)
      tavlo_checked_test(${name} address)
      target_compile_options(${name} PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
      target_link_options(${name} PRIVATE -fsanitize=undefined)
    endif()
  endif()
  # A libFuzzer run ends itself at its time.
  set(timeout 120)
  if(TAVLO_FUZZ_ENGINE STREQUAL "libfuzzer")
    set(timeout 86400)
  endif()
  tavlo_fuzz_test(${name} $<TARGET_FILE:${name}> "${corpus}" ${A_RUNS} 5 "-max_len=4096" ${A_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVLO_FUZZ_CRASH_DIR=${CMAKE_BINARY_DIR}")
  set_property(GLOBAL APPEND PROPERTY TAVLO_FUZZ_TARGETS ${name})
endfunction()

# The one command of every fuzz test (label fuzz): RUNS inputs or SECONDS
# (TAVLO_FUZZ_RUNS, TAVLO_FUZZ_SECONDS override; 0 seconds is no limit),
# new inputs in CORPUS (if not empty), from the SEEDS files or folders. The
# seed of the mutations is the run's own (TAVLO_FUZZ_SEED, else a random
# one), printed first, so a failing run is replayed with the same seed.
# tavlo_fuzz_test(name program corpus runs seconds options seeds...)
function(tavlo_fuzz_test name program corpus runs seconds options)
  list(JOIN options " " options)
  add_test(NAME ${name}
    COMMAND sh -c "seed=\${TAVLO_FUZZ_SEED:-\$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}; echo \"fuzz seed \$seed (TAVLO_FUZZ_SEED=\$seed replays it)\"; p=\$0 c=\$1; shift; if [ -n \"\$c\" ]; then mkdir -p \"\$c\" && set -- \"\$c\" \"\$@\"; fi; exec \"\$p\" -runs=\${TAVLO_FUZZ_RUNS:-${runs}} -max_total_time=\${TAVLO_FUZZ_SECONDS:-${seconds}} -seed=\$seed ${options} \"\$@\""
      ${program} "${corpus}" ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# Whether this tree builds the fuzz targets of their own small clang
# projects (the codecs built with clang, libFuzzer and the checkers apart
# from the main build): with clang's libFuzzer, in CI, with TAVLO_FUZZ or
# in scripts/test --fuzz's tree. Sets out to clang++, else to "".
function(tavlo_clang_fuzzer out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TAVLO_TESTS OR NOT (TAVLO_FUZZ OR "$ENV{CI}" STREQUAL "true" OR TAVLO_FUZZ_ENGINE STREQUAL "libfuzzer"))
    return()
  endif()
  find_program(TAVLO_CLANGXX NAMES clang++ clang++-14)
  if(NOT TAVLO_CLANGXX)
    return()
  endif()
  execute_process(COMMAND ${TAVLO_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${runtime}" AND EXISTS "${runtime}")
    set(${out} ${TAVLO_CLANGXX} PARENT_SCOPE)
  else()
    message(STATUS "clang has no libFuzzer runtime; the clang projects' fuzz targets are skipped")
  endif()
endfunction()

# tavlo_add_clang_fuzz(name PROJECT target PROGRAM path RUNS n SEEDS ... [OPTIONS ...]):
# the fuzz test of a program that the small clang project target builds. It
# is a target of that name too, which builds the project, so scripts/test
# --fuzz builds and runs it for its seconds as it does the others.
function(tavlo_add_clang_fuzz name)
  cmake_parse_arguments(A "" "PROJECT;PROGRAM;RUNS" "SEEDS;OPTIONS" ${ARGN})
  tavlo_fuzz_test(${name} "${A_PROGRAM}" "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}" ${A_RUNS} 0
    "${A_OPTIONS}" ${A_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(TAVLO_FUZZ_ENGINE STREQUAL "libfuzzer")
    set_tests_properties(${name} PROPERTIES TIMEOUT 86400)
  endif()
  add_custom_target(${name} DEPENDS ${A_PROJECT})
  set_property(GLOBAL APPEND PROPERTY TAVLO_CLANG_FUZZ_TARGETS ${name})
endfunction()
