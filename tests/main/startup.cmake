# The command line (no application object at all) and the program's icon.
valmo_add_test(commandline_tests NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commandline_tests.cpp
  LIBS valmo_startup GTest::gtest_main)
valmo_add_test(appidentity_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appidentity_tests.cpp
  LIBS valmo_startup)
