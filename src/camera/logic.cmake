# Spectrum logic of the camera window: wavelength colours, strip geometry and
# the frame pipeline. Plain data in and out, no widgets.
add_library(valmo_camera_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/colours.cpp ${CMAKE_CURRENT_LIST_DIR}/colours.h
  ${CMAKE_CURRENT_LIST_DIR}/strip.cpp ${CMAKE_CURRENT_LIST_DIR}/strip.h
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp ${CMAKE_CURRENT_LIST_DIR}/frame.h
  ${CMAKE_CURRENT_LIST_DIR}/stripsum.cpp ${CMAKE_CURRENT_LIST_DIR}/stripsum.h
)
# The live-window copy of the frame is the live window's own routine.
target_link_libraries(valmo_camera_logic PUBLIC valmo_shared valmo_windows_logic valmo_measure valmo_alignment)
# The frame handler's per-pixel loops are worth vectorising at every
# optimisation level that allows it.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/frame.cpp ${CMAKE_CURRENT_LIST_DIR}/stripsum.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-ftree-vectorize;-fvect-cost-model=dynamic>")
