# The calibration curve plot: drawing into an image, no widgets.
add_library(valmo_calibration_plot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/calplot.cpp ${CMAKE_CURRENT_LIST_DIR}/calplot.h
)
target_link_libraries(valmo_calibration_plot PUBLIC valmo_shared)

# The calibration window.
add_library(valmo_calibration_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/calibration.cpp ${CMAKE_CURRENT_LIST_DIR}/calibration.h
  ${CMAKE_CURRENT_LIST_DIR}/calibration.ui
  ${CMAKE_CURRENT_LIST_DIR}/addpoint.cpp ${CMAKE_CURRENT_LIST_DIR}/addpoint.h
  ${CMAKE_CURRENT_LIST_DIR}/addpoint.ui
)
target_link_libraries(valmo_calibration_ui PUBLIC valmo_sharedui valmo_calibration_plot valmo_calibration_logic
  valmo_peak_logic)
