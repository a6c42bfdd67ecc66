# zor_add_test(name SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
function(zor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "ZOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
