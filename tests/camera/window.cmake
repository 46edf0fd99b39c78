valmo_add_test(camera_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_window_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/camera_connect_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/camera_window_support.h
  LIBS valmo_camera_ui valmo_windows_ui Qt6::Test valmo_libv4l2_route)
# Webcams below the real libv4l2: libv4l2 must bind to this executable's syscall().
set_target_properties(camera_window_tests PROPERTIES ENABLE_EXPORTS ON)
