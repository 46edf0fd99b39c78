add_library(valmo_calibration_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/calibration.cpp ${CMAKE_CURRENT_LIST_DIR}/calibration.h
)
target_link_libraries(valmo_calibration_ui PUBLIC valmo_sharedui)
