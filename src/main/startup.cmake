# Program start without windows: the command line, and the desktop identity
# (icon and desktop entry name) with the icon compiled in for runs from the
# build folder.
add_library(valmo_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp ${CMAKE_CURRENT_LIST_DIR}/commandline.h
  ${CMAKE_CURRENT_LIST_DIR}/appidentity.cpp ${CMAKE_CURRENT_LIST_DIR}/appidentity.h
)
target_link_libraries(valmo_startup PUBLIC valmo_shared Qt6::Core Qt6::Gui)
set(VALMO_ICON_DIR ${CMAKE_SOURCE_DIR}/data/icons)
qt_add_resources(valmo_startup valmo_icons
  PREFIX /icons
  BASE ${VALMO_ICON_DIR}
  FILES ${VALMO_ICON_DIR}/valmo-48.png ${VALMO_ICON_DIR}/valmo-128.png ${VALMO_ICON_DIR}/valmo-256.png)
