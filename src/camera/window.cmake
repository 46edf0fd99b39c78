# The camera settings window.
add_library(valmo_camera_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kameroveOkno.cpp ${CMAKE_CURRENT_LIST_DIR}/kameroveOknoDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kameroveOkno.h ${CMAKE_CURRENT_LIST_DIR}/kameroveOknoShared.h
  ${CMAKE_CURRENT_LIST_DIR}/kameroveOkno.ui
  ${CMAKE_CURRENT_LIST_DIR}/cameracontrols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updown.cpp ${CMAKE_CURRENT_LIST_DIR}/updown.h
)
target_link_libraries(valmo_camera_ui PUBLIC valmo_sharedui valmo_camera_logic valmo_controls_logic valmo_config valmo_windows_logic)
foreach(lib valmo_capture valmo_discovery)
  if(TARGET ${lib})
    target_link_libraries(valmo_camera_ui PUBLIC ${lib})
  endif()
endforeach()
