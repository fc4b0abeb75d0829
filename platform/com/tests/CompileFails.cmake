# cmake -DCXX=compiler -DINCLUDE=dir -DGOOD=file -DBAD=file|file -DEXPECT=text -P CompileFails.cmake
# The good file compiles and every bad file fails with EXPECT in its errors.
execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${INCLUDE} ${GOOD}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the good file does not compile: ${err}")
endif()
string(REPLACE "|" ";" bad "${BAD}")
foreach(file IN LISTS bad)
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${INCLUDE} ${file}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${file} compiled")
  endif()
  string(FIND "${err}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} failed for another reason: ${err}")
  endif()
endforeach()
