valmo_add_test(calibration_plot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calplot_tests.cpp
  LIBS valmo_calibration_plot)
valmo_add_test(calibration_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_window_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/addpoint_tests.cpp
  LIBS valmo_calibration_ui Qt6::Test)
