# The structured log records, their writers and probes build into the shared
# library QZAssistant: base/CMakeLists.txt includes this file and adds the
# sources and the tests folder.
file(GLOB LOGRECORDS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/*.h
  ${CMAKE_CURRENT_LIST_DIR}/include/logrecords/*.h)
set(LOGRECORDS_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/include)
set(LOGRECORDS_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/tests)
