add_library(valmo_camera_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kameroveOkno.cpp ${CMAKE_CURRENT_LIST_DIR}/kameroveOkno.h
)
target_link_libraries(valmo_camera_ui PUBLIC valmo_sharedui)
