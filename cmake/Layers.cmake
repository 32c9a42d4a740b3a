# The library's folders as targets of their own, one a layer, each seeing
# only its own folder and those below it: an include of a higher folder does
# not build. Every layer is given a view of the source tree (a folder of
# links, under the build folder) that holds just those folders.
set(TORVA_LAYER_OBJECTS "")

function(torva_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;BELOW" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${name} ${LAYER_BELOW})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  add_library(torva_${name} OBJECT ${LAYER_SOURCES})
  target_include_directories(torva_${name} PRIVATE ${view} ${PROJECT_SOURCE_DIR}/include)
  foreach(folder ${LAYER_BELOW})
    target_link_libraries(torva_${name} PRIVATE torva_${folder})
  endforeach()
  set(TORVA_LAYER_OBJECTS ${TORVA_LAYER_OBJECTS} $<TARGET_OBJECTS:torva_${name}> PARENT_SCOPE)
endfunction()
