# The whole tree's checked runs' options and suppressions (options.sh,
# lsan.supp, tsan.supp beside this file) compiled into one source, which
# every checked test program of the plain tree adds: one source of options
# for both kinds of checked run.
set(TAVLO_CHECKER_OPTIONS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tavlo_checker_options_source out)
  set(source ${CMAKE_BINARY_DIR}/checker_options/CheckerOptions.cpp)
  get_property(made GLOBAL PROPERTY TAVLO_CHECKER_OPTIONS_MADE)
  if(NOT made)
    file(STRINGS ${TAVLO_CHECKER_OPTIONS_DIR}/options.sh lines REGEX "^TAVLO_[A-Z]+_OPTIONS=")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "^(TAVLO_[A-Z]+_OPTIONS)=(.*)$" _ "${line}")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endforeach()
    foreach(name ASAN UBSAN TSAN)
      if(NOT TAVLO_${name}_OPTIONS)
        message(FATAL_ERROR "cmake/sanitizers/options.sh: no TAVLO_${name}_OPTIONS")
      endif()
    endforeach()
    file(READ ${TAVLO_CHECKER_OPTIONS_DIR}/lsan.supp TAVLO_LSAN_SUPPRESSIONS)
    file(READ ${TAVLO_CHECKER_OPTIONS_DIR}/tsan.supp TAVLO_TSAN_SUPPRESSIONS)
    configure_file(${TAVLO_CHECKER_OPTIONS_DIR}/CheckerOptions.cpp.in ${source} @ONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${TAVLO_CHECKER_OPTIONS_DIR}/options.sh ${TAVLO_CHECKER_OPTIONS_DIR}/lsan.supp
      ${TAVLO_CHECKER_OPTIONS_DIR}/tsan.supp ${TAVLO_CHECKER_OPTIONS_DIR}/CheckerOptions.cpp.in)
    set_property(GLOBAL PROPERTY TAVLO_CHECKER_OPTIONS_MADE TRUE)
  endif()
  set(${out} ${source} PARENT_SCOPE)
endfunction()

# tavlo_checked_test(target sanitizer): a test program of the plain tree
# built with one checker (address or thread) and the whole tree's options.
function(tavlo_checked_test target sanitizer)
  tavlo_checker_options_source(options)
  target_sources(${target} PRIVATE ${options})
  # The whole tree's reading of the leak report at exit, which stands for a
  # suppression of the browser engine's own blocks.
  if(sanitizer STREQUAL "address")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/leak_checker/EngineLeaks.cpp)
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=${sanitizer} -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=${sanitizer})
endfunction()

# A checker tree (SANITIZE) builds the same options and suppressions into
# every program (tavlo_thread_checker_handovers), so a bare ctest there, or a
# program started by hand, halts on a report as scripts/test --sanitize's
# run does; what scripts/test exports still comes after them. clang's
# shared runtime comes after libFuzzer's C++ library on the link line
# (the fuzz tree), which defines nothing the runtime takes first.
if(SANITIZE)
  tavlo_checker_options_source(checker_options)
  add_library(tavlo_checker_options OBJECT ${checker_options})
  if(SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_definitions(tavlo_checker_options PRIVATE TAVLO_ASAN_LINK_ORDER_FREE)
  endif()
endif()

