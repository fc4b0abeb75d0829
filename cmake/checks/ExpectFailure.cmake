# cmake -DCHECK=program -DARGS=a|b|... -DEXPECT=text|text|... -P ExpectFailure.cmake
# Passes when the check fails and its output holds every expected text: a
# check that stays quiet on a deliberate fault proves nothing.
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" expected "${EXPECT}")
execute_process(COMMAND ${CHECK} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed over a deliberate fault")
endif()
foreach(text IN LISTS expected)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${text}")
  endif()
endforeach()
