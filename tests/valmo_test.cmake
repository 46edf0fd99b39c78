# valmo_add_test(name SOURCES ... LIBS ... [NO_MAIN]): a GoogleTest executable
# registered with CTest. Unless NO_MAIN is given it links the common entry
# point, which creates a QApplication on the offscreen platform.
function(valmo_add_test name)
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE valmo_test_main)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    DISCOVERY_TIMEOUT 60)
endfunction()
