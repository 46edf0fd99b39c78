# Spectrum export and the saved-configurations menu.
valmo_add_test(export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_tests.cpp
  LIBS valmo_export_logic)
