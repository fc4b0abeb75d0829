# cmake -DBENCH=program [-DARGS=a|b|...] -DEXPECT=verdict|plain
#       [-DSCREEN=own_screen.sh] -P RunBenchShort.cmake
# One short run of a benchmark (TAVLO_BENCH_SHORT=1, one round) in a fresh
# home of its own, offscreen, or on a virtual X screen of its own (SCREEN). EXPECT=verdict: every goal is judged missed
# (TAVLO_BENCH_FORCE_MISS=1), so the run passes only when the benchmark got
# through its rounds, printed its verdict table and returned 1 from main, as
# a real miss would. EXPECT=plain (a Google Benchmark loop without a
# goal): it passes when the program returns 0. The figures of such a run
# mean nothing: it checks that the benchmark runs.
string(REPLACE "|" ";" args "${ARGS}")
# A short folder: socket paths under it stay within their 108 bytes
# wherever the tree is.
set(base "$ENV{TMPDIR}")
if(NOT base OR NOT IS_DIRECTORY "${base}")
  set(base /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(WORK "${base}/tavlo-bench-${suffix}")
foreach(sub home config data cache runtime tmp)
  file(MAKE_DIRECTORY "${WORK}/${sub}")
endforeach()
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${WORK}/home")
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(ENV{XDG_CACHE_HOME} "${WORK}/cache")
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
set(ENV{TMPDIR} "${WORK}/tmp")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{XAUTHORITY})
set(command "${BENCH}" ${args})
if(SCREEN)
  # With the session bus a desktop session has.
  set(command dbus-run-session -- bash "${SCREEN}" 1280x800 ${command})
  set(ENV{QT_QPA_PLATFORM} xcb)
  unset(ENV{TAVLO_BENCH_OFFSCREEN})
else()
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{TAVLO_BENCH_OFFSCREEN} 1)
endif()
set(ENV{TAVLO_BENCH_SHORT} 1)
set(ENV{TAVLO_BENCH_RUNS} 1)
# Google Benchmark's loops (its flags' environment form).
set(ENV{BENCHMARK_MIN_TIME} 0.01)
if(EXPECT STREQUAL "verdict")
  set(ENV{TAVLO_BENCH_FORCE_MISS} 1)
else()
  unset(ENV{TAVLO_BENCH_FORCE_MISS})
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY "${WORK}/tmp"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
file(REMOVE_RECURSE "${WORK}")
if(EXPECT STREQUAL "verdict")
  string(FIND "${out}" "MISSED" missed)
  if(NOT rc STREQUAL "1" OR missed EQUAL -1)
    message(FATAL_ERROR "with every goal judged missed the benchmark returned ${rc} "
                        "(1 and a MISSED verdict expected)")
  endif()
elseif(NOT rc STREQUAL "0")
  message(FATAL_ERROR "the benchmark returned ${rc}")
endif()
