# Shared CMake idioms: one function per kind of target.

set(TAVLO_WARNINGS -Wall -Wextra)
if(TAVLO_WERROR)
  list(APPEND TAVLO_WARNINGS -Werror)
endif()

# The module every QZ_LOG line of a target names: the target's own name unless
# LOG_MODULE gives another.
function(tavlo_log_module name module)
  if(NOT module)
    set(module ${name})
  endif()
  target_compile_definitions(${name} PRIVATE QZ_LOG_MODULE="${module}")
endfunction()

# The version script every shared library links (see the file).
set(TAVLO_OUTSIDE_SYMBOLS_MAP ${CMAKE_CURRENT_LIST_DIR}/OutsideSymbols.map)

# tavlo_add_library(name [SHARED|STATIC|OBJECT] SOURCES ... [PCH] [PCH_HEADERS h ...] [LOG_MODULE m])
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
  cmake_parse_arguments(A "SHARED;STATIC;OBJECT;PCH" "LOG_MODULE" "SOURCES;PCH_HEADERS" ${ARGN})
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
    # Outside libraries' inline code stays inside (cmake/OutsideSymbols.map).
    target_link_options(${name} PRIVATE -Wl,--no-undefined
      -Wl,--version-script=${TAVLO_OUTSIDE_SYMBOLS_MAP})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TAVLO_OUTSIDE_SYMBOLS_MAP})
  else()
    add_library(${name} ${kind} ${A_SOURCES})
  endif()
  add_library(tavlo::${name} ALIAS ${name})
  set_target_properties(${impl} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_options(${impl} PRIVATE ${TAVLO_WARNINGS})
  if(A_LOG_MODULE)
    tavlo_log_module(${impl} "${A_LOG_MODULE}")
  else()
    tavlo_log_module(${impl} "${name}")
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
endfunction()

function(tavlo_qt_pch name)
  target_precompile_headers(${name} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QDateTime>
    <QtCore/QVariant> <QtCore/QJsonObject> <QtCore/QJsonDocument> <QtCore/QDir>
    <QtCore/QFile> <QtCore/QMap> <QtCore/QThread> <QtCore/QTimer>
    <functional> <memory> <mutex> <string> <vector> <map>)
endfunction()

# tavlo_add_test(name SOURCES ... LIBS ... [LABEL unit|net|gui|backend]
#                [TIMEOUT s] [GUI] [XVFB])
# One executable per tests/ folder. Each gtest case becomes its own ctest
# entry, so ctest -j runs them in parallel; the shared test main gives every
# process its own temporary HOME and XDG folders and the offscreen platform.
function(tavlo_add_test name)
  cmake_parse_arguments(A "GUI;XVFB" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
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
  if(A_XVFB)
    # Window capture and the like need a real X server: run the whole
    # executable once under a virtual one.
    add_test(NAME ${name}
      COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;TAVLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAVLO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  else()
    # One entry only: the discovery script drops all but the first entry of
    # an environment list. The source and program folders are compiled into
    # the test support library instead.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# tavlo_add_bench(name [OWN_MAIN] SOURCES ... LIBS ...): Google Benchmark, never in ctest.
function(tavlo_add_bench name)
  if(NOT TAVLO_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TAVLO_WARNINGS})
  tavlo_log_module(${name} "")
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  if(NOT A_OWN_MAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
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
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
  endif()
  string(REPLACE ";" "|" entries "${A_ENTRY_POINTS}")
  set_target_properties(${name} PROPERTIES TAVLO_ENTRY_POINTS "${entries}")
  set_property(GLOBAL APPEND PROPERTY TAVLO_COMPONENTS ${name})
endfunction()
