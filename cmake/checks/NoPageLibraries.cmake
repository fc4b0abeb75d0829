# cmake -DPROGRAM=file [-DLDD=ldd] -P NoPageLibraries.cmake
# A program of ours that shows no page (no QML, no Qt Quick scene) maps none
# of Qt Quick's and QML's libraries: each costs every process that loads it
# its relocated pages (about half a MiB for the four). Reads the libraries the
# program loads at its start, through every library it links (ldd), and
# fails with one line per page library among them.
if(NOT LDD)
  set(LDD ldd)
endif()
execute_process(COMMAND ${LDD} "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the libraries of ${PROGRAM}: ${err}")
endif()
if(out MATCHES "not found")
  message(FATAL_ERROR "${PROGRAM}: a library it links is not found:\n${out}")
endif()
string(REGEX MATCHALL "libQt5(Quick[A-Za-z]*|Qml[A-Za-z]*)\\.so[.0-9]*" loaded "${out}")
if(NOT out MATCHES "libQt5Core")
  message(FATAL_ERROR "${PROGRAM}: no Qt library read, so the check proves nothing:\n${out}")
endif()
list(REMOVE_DUPLICATES loaded)
foreach(name IN LISTS loaded)
  message(STATUS "${PROGRAM}: loads ${name}")
endforeach()
list(LENGTH loaded count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} page librar(ies) loaded by a program that shows no page")
endif()
