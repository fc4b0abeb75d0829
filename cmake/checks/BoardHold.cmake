# cmake -DFACES=header|header -DBOARDS=dir -DHOLD=header -P BoardHold.cmake
# A room makes its board after its first picture, and what the class sends
# before that waits in the board's hold (whiteboard/WBClassDataHold.h) until
# the board is made. A board or frame that handles a class-manager callback
# the hold does not keep loses every such record that came first. Fails with
# one "dir/file:line: board_hold: text" line per callback of the faces
# (the class managers' sink interfaces) that a header under BOARDS overrides
# and HOLD does not; an override whose whole body is "{ return 0; }" does
# nothing and loses nothing.
cmake_policy(SET CMP0057 NEW)
string(REPLACE "|" ";" face_headers "${FACES}")
set(callback "int[ \t]+(On[A-Za-z0-9_]+)[ \t]*\\([ \t]*const[ \t]+([A-Za-z_0-9]+)[ \t]*[*&]")

# name(record) of every callback a list of lines declares.
function(callbacks_of lines out)
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "${callback}")
      list(APPEND found "${CMAKE_MATCH_1}(${CMAKE_MATCH_2})")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One list item a line (see SourcePatterns.cmake); a declaration broken
# after its opening parenthesis is joined to its next line, which is left
# empty so the numbers stay.
function(lines_of file out)
  file(READ "${file}" content)
  string(REGEX REPLACE "[][;\\]" "_" content "${content}")
  string(REGEX REPLACE "\\([ \t]*\n[ \t]*([^\n]*)" "(\\1\n" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(faces)
foreach(header IN LISTS face_headers)
  lines_of("${header}" lines)
  callbacks_of("${lines}" declared)
  list(APPEND faces ${declared})
endforeach()
list(LENGTH faces face_count)
if(face_count EQUAL 0)
  message(FATAL_ERROR "no sink callbacks found in ${FACES}")
endif()

lines_of("${HOLD}" lines)
callbacks_of("${lines}" held)
list(LENGTH held held_count)
if(held_count EQUAL 0)
  message(FATAL_ERROR "no held callbacks found in ${HOLD}")
endif()

get_filename_component(hold_path "${HOLD}" REALPATH)
get_filename_component(root_name "${BOARDS}" NAME)
file(GLOB_RECURSE headers LIST_DIRECTORIES false "${BOARDS}/*.h")
list(SORT headers)
set(found 0)
foreach(header IN LISTS headers)
  file(RELATIVE_PATH rel "${BOARDS}" "${header}")
  get_filename_component(header_path "${header}" REALPATH)
  if(rel MATCHES "(^|/)(tests|bench|fuzz)/" OR header_path STREQUAL hold_path)
    continue()
  endif()
  lines_of("${header}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "${callback}")
      continue()
    endif()
    set(face "${CMAKE_MATCH_1}(${CMAKE_MATCH_2})")
    if(NOT line MATCHES "override")
      continue()
    endif()
    if(NOT face IN_LIST faces OR face IN_LIST held)
      continue()
    endif()
    if(line MATCHES "override[ \t]*{[ \t]*return[ \t]+0[ \t]*_?[ \t]*}")
      continue()
    endif()
    string(STRIP "${line}" text)
    message(STATUS "${root_name}/${rel}:${number}: board_hold: ${text}")
    math(EXPR found "${found} + 1")
  endforeach()
endforeach()
if(found GREATER 0)
  message(STATUS "${found} board callback(s) the hold does not keep")
  message(FATAL_ERROR "keep the callback in WBClassDataHold (whiteboard/WBClassDataHold.h), which hands it to the board once made")
endif()
