# Calibration curve generation: plain data in and out, no widgets.
add_library(valmo_calibration_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/curve.cpp ${CMAKE_CURRENT_LIST_DIR}/curve.h
  ${CMAKE_CURRENT_LIST_DIR}/fit.cpp ${CMAKE_CURRENT_LIST_DIR}/fit.h
  ${CMAKE_CURRENT_LIST_DIR}/lines.cpp ${CMAKE_CURRENT_LIST_DIR}/lines.h
)
target_link_libraries(valmo_calibration_logic PUBLIC valmo_shared)
