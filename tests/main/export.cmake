# Spectrum export and the saved-configurations menu.
valmo_add_test(export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/csvexport_tests.cpp
  LIBS valmo_export_logic)
valmo_add_test(export_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_window_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/savedconfigs_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/export_window_support.h
  LIBS valmo_main_ui Qt6::Test)
