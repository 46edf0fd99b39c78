valmo_add_test(controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/camera_window_support.h
  LIBS valmo_camera_ui valmo_controls_logic Qt6::Test)
