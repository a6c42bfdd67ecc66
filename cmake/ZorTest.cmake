# zor_add_test(name SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
# A test whose sources are missing fails the configure, so no test is ever dropped in silence;
# ZOR_TOLERATE_MISSING_TESTS=ON (by hand only, while a test is being written) leaves it out with a warning.
option(ZOR_TOLERATE_MISSING_TESTS "Leave out tests whose sources do not exist yet" OFF)
function(zor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ZOR_TOLERATE_MISSING_TESTS)
    foreach(src ${T_SOURCES})
      if(NOT IS_ABSOLUTE ${src})
        set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      endif()
      if(NOT EXISTS ${src})
        message(WARNING "test ${name} left out: ${src} does not exist yet")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tree's folders reach tests as compile-time constants and, for programs a test starts, in the
  # environment (one variable: a list of two would be split by CMake at the ";").
  target_compile_definitions(${name} PRIVATE ZOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZOR_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "ZOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
