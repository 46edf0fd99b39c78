valmo_add_test(camera_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/colours_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/strip_tests.cpp
  LIBS valmo_camera_logic)
