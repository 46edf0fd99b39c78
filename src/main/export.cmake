# Spectrum export and the saved-configurations menu texts: file content,
# PNG data and safe file writing. No widgets.
add_library(valmo_export_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exportlogic.cpp ${CMAKE_CURRENT_LIST_DIR}/exportlogic.h
  ${CMAKE_CURRENT_LIST_DIR}/savedconfiglogic.cpp ${CMAKE_CURRENT_LIST_DIR}/savedconfiglogic.h
)
target_link_libraries(valmo_export_logic PUBLIC valmo_shared Qt6::Core Qt6::Gui)
