valmo_add_test(camera_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/colours_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/strip_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/frame_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/stripsum_tests.cpp
  LIBS valmo_camera_logic)

# Replaces operator new to count allocations, so it is a program of its own.
valmo_add_test(camera_alloc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_alloc_tests.cpp
          ${CMAKE_SOURCE_DIR}/tests/support/allocation_counter.cpp
  LIBS valmo_camera_logic)
target_include_directories(camera_alloc_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
