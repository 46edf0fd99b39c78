valmo_add_test(calibration_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/curve_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/fit_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lines_tests.cpp
  LIBS valmo_calibration_logic valmo_peak_logic)
valmo_add_test(calibration_demo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_lamp_tests.cpp
  LIBS valmo_calibration_logic valmo_capture valmo_peak_logic valmo_camera_logic valmo_main_logic)
