# The layering of src/: every folder is a room, and a library sees the headers
# of another folder only when it links a library of that folder. The headers
# of a folder are reached as "<folder>/<name>.h" through an include root of
# its own that holds links to that folder's headers alone, so a source that
# includes a header of a folder its library does not link (a higher room, or
# a room beside it) fails to build.

# valmo_folder_headers(<folder>): the target valmo_headers_<id> whose include
# root holds the folder's headers (id: the folder with "/" as "_").
function(valmo_folder_headers folder)
  string(REPLACE "/" "_" id ${folder})
  if(TARGET valmo_headers_${id})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${id})
  file(GLOB headers CONFIGURE_DEPENDS ${VALMO_SOURCE_DIR}/${folder}/*.h)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  add_library(valmo_headers_${id} INTERFACE)
  target_include_directories(valmo_headers_${id} INTERFACE ${root})
endfunction()

# valmo_library(<name> SOURCES ... [LINKS ...]): a static library of the
# folder being configured, linking the libraries below it that it uses.
function(valmo_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  file(RELATIVE_PATH folder ${VALMO_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" id ${folder})
  valmo_folder_headers(${folder})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC valmo_headers_${id} ${L_LINKS})
endfunction()
