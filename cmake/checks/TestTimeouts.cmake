# cmake -DROOT=dir [-DALLOW=file|file|...] -P TestTimeouts.cmake
# A test's time-out is the plain build's figure and set_tests_properties
# (cmake/TavloHelpers.cmake) grows it by the checkers' slowdown. Fails with
# one "file:line: text" line for each way around that in the CMake files
# under ROOT (its build trees not walked), except in the allowed files
# (paths ending so): the built-in command itself, a second definition of
# the command, a TIMEOUT through set_property, a TIMEOUT in a script ctest
# reads at its start (a file written at configure time), tests discovered
# by GoogleTest's module, and a figure grown a second time.
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/AllowedPath.cmake)
set(rules
  "_set_tests_properties[ \t\n]*[(]"
  "(function|macro)[ \t\n]*[(][ \t\n]*set_tests_properties[ \t\n)]"
  "set_property[ \t\n]*[(][ \t\n]*TEST[ \t\n][^)]*TIMEOUT"
  "file[ \t\n]*[(][ \t\n]*(WRITE|APPEND|GENERATE|CONFIGURE)[ \t\n][^)]*TIMEOUT"
  "gtest_discover_tests[ \t\n]*[(]"
  "TAVLO_TEST_SLOWDOWN[^)\n]*[*]|[*][^)\n]*TAVLO_TEST_SLOWDOWN")
string(REGEX REPLACE "[|,]" ";" allowed "${ALLOW}")
file(GLOB tops LIST_DIRECTORIES true "${ROOT}/*")
set(files "")
foreach(top IN LISTS tops)
  get_filename_component(name "${top}" NAME)
  if(name MATCHES "^(build|[.])")
    continue()
  endif()
  if(IS_DIRECTORY "${top}")
    file(GLOB_RECURSE more LIST_DIRECTORIES false "${top}/CMakeLists.txt" "${top}/*.cmake")
    list(APPEND files ${more})
  elseif(name MATCHES "(^CMakeLists[.]txt|[.]cmake)$")
    list(APPEND files "${top}")
  endif()
endforeach()
list(SORT files)
set(found 0)
foreach(path IN LISTS files)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  tavlo_path_allowed("${path}" "${allowed}" skip)
  if(skip OR rel MATCHES "(^|/)fixtures/")
    continue()
  endif()
  file(READ "${path}" content)
  # Comments say what the rules refuse; only code counts. A ';' or a
  # bracket would split or join list items.
  string(REGEX REPLACE "#[^\n]*" "" content "${content}")
  string(REGEX REPLACE "[][;\\]" "_" content "${content}")
  foreach(rule IN LISTS rules)
    set(rest "${content}")
    set(offset 0)
    while(rest MATCHES "${rule}")
      set(hit "${CMAKE_MATCH_0}")
      string(FIND "${rest}" "${hit}" at)
      string(SUBSTRING "${rest}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${content_before}${before}")
      list(LENGTH breaks line)
      math(EXPR line "${line} + 1")
      string(REGEX REPLACE "[ \t\n]+" " " text "${hit}")
      message(STATUS "${rel}:${line}: ${text}")
      math(EXPR found "${found} + 1")
      string(LENGTH "${hit}" hit_length)
      math(EXPR cut "${at} + ${hit_length}")
      string(SUBSTRING "${rest}" 0 ${cut} passed)
      string(APPEND content_before "${passed}")
      string(SUBSTRING "${rest}" ${cut} -1 rest)
    endwhile()
    set(content_before "")
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} time-out(s) set past set_tests_properties' slowdown "
    "(cmake/TavloHelpers.cmake): give the plain build's figure to set_tests_properties")
endif()
list(LENGTH files count)
message(STATUS "${count} CMake files: every test time-out grows with the slowdown")
