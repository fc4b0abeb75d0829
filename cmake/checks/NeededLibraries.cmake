# cmake -DPROGRAM=file -DALLOW=name|name|... [-DREADELF=readelf] -P NeededLibraries.cmake
# A program whose start is on the user's way loads the libraries it needs
# and no more: every shared library it names (DT_NEEDED) is on its list, as
# each one is loaded and bound at every start. Fails with one line per other
# library.
if(NOT READELF)
  set(READELF readelf)
endif()
string(REGEX REPLACE "[|,]" ";" allowed "${ALLOW}")
execute_process(COMMAND ${READELF} -d -W "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${PROGRAM}: ${err}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" entries "${out}")
set(faults 0)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${entry}")
  list(FIND allowed "${name}" at)
  if(at EQUAL -1)
    message(STATUS "${PROGRAM}: needs ${name}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(NOT entries)
  message(FATAL_ERROR "${PROGRAM}: no needed libraries read")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} librar(ies) beyond the list")
endif()
