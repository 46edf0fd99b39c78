valmo_add_test(discovery_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_tests.cpp LIBS valmo_discovery)
