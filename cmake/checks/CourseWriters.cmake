# cmake -DHEADER=file -DSOURCE=file -DCLASS=name [-DALLOW=name|name|...] -P CourseWriters.cmake
# A course record may be lent to a room's worker threads, which read it
# under the lent records' lock (records/LentRecords.h). Every writer of the
# record's interface is final in the class, so that no kind and no test
# double writes without the lock, and writes through the class's one door,
# Written(), which holds it: fails with one "file:line: course_writer: ..."
# line for a writer that overrides without final, one whose body stands in
# the header (an empty one writes nothing and is let be), one defined in the
# source without Written(), and one declared but defined nowhere. A writer
# is a non-const member that overrides; ALLOW names those that write only a
# record nothing can have borrowed yet (the enter-class parse of a new one).
# A declaration is read from its line alone (the tree's declarations there
# fit one), a definition from its name's line to the brace that closes its
# body.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" allowed "${ALLOW}")

# One list item a line: a ';', a bracket or a backslash of the text would
# split or join items.
function(read_lines path out)
  file(READ "${path}" content)
  string(REGEX REPLACE "[][;\\]" "_" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

set(faults "")
set(declared "")
read_lines("${HEADER}" header_lines)
get_filename_component(header_name "${HEADER}" NAME)
get_filename_component(source_name "${SOURCE}" NAME)
set(number 0)
foreach(line IN LISTS header_lines)
  math(EXPR number "${number} + 1")
  # Comments, and the destructor, which writes nothing another may read.
  if(line MATCHES "^[ \t]*(//|[*])|~[A-Za-z_]")
    continue()
  endif()
  if(NOT line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(.*\\)([^()]*)(override|final)([ \t]*[{_].*)?$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(between "${CMAKE_MATCH_2}")
  set(keyword "${CMAKE_MATCH_3}")
  set(rest "${CMAKE_MATCH_4}")
  if(between MATCHES "const" OR name IN_LIST allowed)
    continue()
  endif()
  if(keyword STREQUAL "override")
    list(APPEND faults "${header_name}:${number}: course_writer: ${name} overrides without final (a kind could write without the lock)")
  elseif(rest MATCHES "{(.*)}")
    string(STRIP "${CMAKE_MATCH_1}" body)
    if(NOT body STREQUAL "")
      list(APPEND faults "${header_name}:${number}: course_writer: ${name} writes in the header, not through Written()")
    endif()
  else()
    list(APPEND declared "${name}@${number}")
  endif()
endforeach()

read_lines("${SOURCE}" source_lines)
list(LENGTH source_lines source_count)
foreach(entry IN LISTS declared)
  string(REPLACE "@" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 declared_at)
  set(found FALSE)
  set(index 0)
  foreach(line IN LISTS source_lines)
    math(EXPR index "${index} + 1")
    if(NOT line MATCHES "^[A-Za-z].*[ \t*&]${CLASS}::${name}[ \t]*\\(")
      continue()
    endif()
    set(found TRUE)
    # The body: to the brace at a line's start that closes it.
    set(body "")
    set(next ${index})
    while(next LESS source_count)
      list(GET source_lines ${next} following)
      if(following MATCHES "^}")
        break()
      endif()
      string(APPEND body " ${following}")
      math(EXPR next "${next} + 1")
    endwhile()
    if(NOT body MATCHES "Written[ \t]*\\(")
      list(APPEND faults "${source_name}:${index}: course_writer: ${name} writes without Written()")
    endif()
    break()
  endforeach()
  if(NOT found)
    list(APPEND faults "${header_name}:${declared_at}: course_writer: ${name} is defined nowhere in ${source_name}")
  endif()
endforeach()

list(LENGTH faults fault_count)
foreach(fault IN LISTS faults)
  message(STATUS "${fault}")
endforeach()
if(fault_count GREATER 0)
  message(STATUS "${fault_count} course_writer(s) outside the lock's door")
  message(FATAL_ERROR "make the writer final in ${CLASS} and write through Written(), which holds lentrecords::Lock()")
endif()
