# zor_add_test(name SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
# While several people work in one tree, a test whose sources are not all written yet is left out
# with a warning (ZOR_TOLERATE_MISSING_TESTS, on by default); scripts/build turns that off, so the
# official build fails on a missing file instead of silently dropping a test.
option(ZOR_TOLERATE_MISSING_TESTS "Leave out tests whose sources do not exist yet" ON)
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
