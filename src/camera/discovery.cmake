# Camera discovery logic (device scan, resolution parsing, watchdog): no widgets.
add_library(valmo_discovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/discovery.cpp ${CMAKE_CURRENT_LIST_DIR}/discovery.h
)
target_link_libraries(valmo_discovery PUBLIC valmo_shared Qt6::Core)
