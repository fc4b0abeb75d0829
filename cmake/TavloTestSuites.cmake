# Run by ctest before it runs anything: one test per GoogleTest suite of a
# test program. A program start costs 0.1-0.3 s (the loader relocating Qt),
# which was half of the suite's time when every case had a process of its own.

# Suites whose cases rely on a process of their own (process-wide log
# manager, facades and engine registries, the test main's fresh HOME): each
# of their cases stays a test of its own.
set(TAVLO_CASE_PER_PROCESS
  QZAssistant_tests:LogGolden
  QZAssistant_tests:LogManagerTest
  QZAssistant_tests:StrategyUpdateCycle
  QZAssistant_tests:FacadeBusTest
  QZAssistant_tests:FacadeBackendTest
  avrt_adapter_tests:EngineAdapterTest
  avrt_adapter_tests:LiveStreamTest
  qzreport_upload_tests:UploadTest
  qzreport_program_tests:TipWindowTest
  QZRoom_tests:Members
  QZRoom_tests:Keepers
  QZRoomMedia_tests:LoaderTest
  QZRoomMedia_tests:OneToOneSwitchConfig
  QZRoomMedia_tests:MediaOpsTest
  QZRoomMedia_tests:EngineChoiceTest
  QZRoomMedia_tests:Rows/MediaAudioDetectConfig
  CrashTrap_tests:CrashTrapNotices
  QZClient_tests:ClearCachePop
  QZClient_tests:ProbePrograms
  QZClient_tests:SigninStandIn)

function(tavlo_add_test_suites exe program label timeout suite_limit)
  if(NOT EXISTS "${exe}")
    add_test("${program}:NOT_BUILT" "${exe}")
    return()
  endif()
  set(ENV{QT_QPA_PLATFORM} offscreen)
  # The listing starts the program as a test does: under the checkers it
  # takes the test's patience.
  execute_process(COMMAND "${exe}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT ${timeout})
  if(NOT rc EQUAL 0)
    # A test that fails and says why. Listing again at run time passed once
    # the listing worked, with none of the program's tests run.
    string(SUBSTRING "${errors}" 0 2000 errors)
    string(REGEX REPLACE "[;\"\\$`\n]" " " errors "${errors}")
    add_test("${program}:NOT_LISTED" /bin/sh -c "printf '%s\\n' \"$1\" >&2 && exit 1" sh
      "${program}: listing its tests failed (${rc}), none of them ran: ${errors}")
    set_tests_properties("${program}:NOT_LISTED" PROPERTIES LABELS "${label}")
    return()
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(case "${CMAKE_MATCH_1}")
      # Disabled cases are not run, as before.
      if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
        if(NOT DEFINED cases_${suite})
          list(APPEND suites "${suite}")
          set(cases_${suite} "")
        endif()
        list(APPEND cases_${suite} "${case}")
      endif()
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    list(FIND TAVLO_CASE_PER_PROCESS "${program}:${suite}" alone)
    if(alone GREATER -1)
      foreach(case IN LISTS cases_${suite})
        set(name "${program}:${suite}.${case}")
        add_test("${name}" "${exe}" "--gtest_filter=${suite}.${case}")
        set_tests_properties("${name}" PROPERTIES LABELS "${label}" TIMEOUT ${timeout}
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVLO_CTEST_NAME=${name}")
      endforeach()
      continue()
    endif()
    # Each case keeps the time-out it had alone; a suite gets at most 15 min
    # (more in a sanitizer build).
    list(LENGTH cases_${suite} count)
    math(EXPR limit "${timeout} * ${count}")
    if(limit GREATER suite_limit)
      set(limit ${suite_limit})
    endif()
    set(name "${program}:${suite}")
    add_test("${name}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES LABELS "${label}" TIMEOUT ${limit}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVLO_CTEST_NAME=${name}")
  endforeach()
endfunction()
