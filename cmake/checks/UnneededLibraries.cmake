# cmake -DPROGRAM=file -DDENY=regex -DWHY=text [-DLDD=ldd] -P UnneededLibraries.cmake
# A program of ours maps no library it never uses: each one costs every
# process that loads it its relocated pages (Qt Quick's and QML's four about
# half a MiB). Reads the libraries the program loads at its start, through
# every library it links (ldd), and fails with one line per library whose
# name matches DENY.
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
if(NOT out MATCHES "libc\\.so")
  message(FATAL_ERROR "${PROGRAM}: no library read, so the check proves nothing:\n${out}")
endif()
string(REGEX MATCHALL "[^ \t\n/]*(${DENY})[^ \t\n/]*\\.so[.0-9]*" loaded "${out}")
list(REMOVE_DUPLICATES loaded)
foreach(name IN LISTS loaded)
  message(STATUS "${PROGRAM}: loads ${name} (${WHY})")
endforeach()
list(LENGTH loaded count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} librar(ies) loaded that the program does not need at its start")
endif()
