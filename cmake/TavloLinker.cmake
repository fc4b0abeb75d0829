# The linker for every target. mold links the test programs several times
# faster than ld.bfd and with a fraction of its system time; gold is the
# fallback where mold is missing. TAVLO_LINKER=default keeps the compiler's
# own choice.
set(TAVLO_LINKER "auto" CACHE STRING "Linker: auto (mold, else gold), mold, gold, lld or default")
set_property(CACHE TAVLO_LINKER PROPERTY STRINGS auto mold gold lld default)

include(CheckLinkerFlag)

function(tavlo_choose_linker)
  if(TAVLO_LINKER STREQUAL "default")
    return()
  endif()
  if(TAVLO_LINKER STREQUAL "auto")
    set(candidates mold gold)
  else()
    set(candidates ${TAVLO_LINKER})
  endif()
  foreach(linker IN LISTS candidates)
    check_linker_flag(CXX "-fuse-ld=${linker}" TAVLO_LINKER_${linker}_WORKS)
    if(TAVLO_LINKER_${linker}_WORKS)
      add_link_options(-fuse-ld=${linker})
      message(STATUS "Linker: ${linker}")
      return()
    endif()
  endforeach()
  if(NOT TAVLO_LINKER STREQUAL "auto")
    message(FATAL_ERROR "TAVLO_LINKER=${TAVLO_LINKER}: the compiler cannot link with it")
  endif()
endfunction()
tavlo_choose_linker()
