# The camera-control table with its number and text rules. No widgets.
add_library(valmo_controls_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/controlslogic.cpp ${CMAKE_CURRENT_LIST_DIR}/controlslogic.h
)
target_link_libraries(valmo_controls_logic PUBLIC valmo_shared)
