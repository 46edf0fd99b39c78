valmo_add_test(camera_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_window_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/camera_connect_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/camera_window_support.h
  LIBS valmo_camera_ui valmo_windows_ui Qt6::Test)
