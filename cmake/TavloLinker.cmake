# The linker for every target. gold links a shared library in less than half
# of ld.bfd's time; mold is faster still, but mold 1.10 (Debian 12) ignores
# part of cmake/OutsideSymbols.map, so outside libraries' symbols would leave
# our shared libraries: it comes second. TAVLO_LINKER=default keeps the
# compiler's own choice.
set(TAVLO_LINKER "auto" CACHE STRING "Linker: auto (gold, else mold), gold, mold, lld or default")
set_property(CACHE TAVLO_LINKER PROPERTY STRINGS auto mold gold lld default)

include(CheckLinkerFlag)

function(tavlo_choose_linker)
  if(TAVLO_LINKER STREQUAL "default")
    return()
  endif()
  if(TAVLO_LINKER STREQUAL "auto")
    set(candidates gold mold)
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

# Every target keeps only the shared libraries it uses (a start maps and
# relocates fewer), with the linker's optimised hash tables.
add_link_options(LINKER:-O1 LINKER:--as-needed)
