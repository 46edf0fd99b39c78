# Spectrum export and the saved-configurations menu texts: file content,
# PNG data and safe file writing. No widgets.
add_library(valmo_export_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exportlogic.cpp ${CMAKE_CURRENT_LIST_DIR}/exportlogic.h
  ${CMAKE_CURRENT_LIST_DIR}/savedconfiglogic.cpp ${CMAKE_CURRENT_LIST_DIR}/savedconfiglogic.h
  ${CMAKE_CURRENT_LIST_DIR}/csvexport.cpp ${CMAKE_CURRENT_LIST_DIR}/csvexport.h
)
target_link_libraries(valmo_export_logic PUBLIC valmo_shared valmo_controls_logic Qt6::Core Qt6::Gui)
