# Fails when a file of the core includes a header of a layer above its own. The layers, from the
# bottom: the seams (the headers directly in src/platform), form, package, drive, update, app. The
# simulator, the front ends and the tools are edges: no core file includes them. The OS adapters
# (src/platform) and the simulator sit below the programs and the core above the seams: they
# include neither.
#   cmake -DSOURCE_DIR=<folder holding src/> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(layers form package drive update app)
set(violations "")
set(index 0)
foreach(layer IN LISTS layers)
  # A layer may include the seams, itself and the layers below it.
  list(SUBLIST layers 0 ${index} below)
  math(EXPR index "${index} + 1")
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      # A header beside the file, named without a folder, belongs to the same layer.
      if(NOT header MATCHES "/")
        continue()
      endif()
      # The seams, and the product's name and version that CMake generates.
      if(header MATCHES "^platform/[^/]+$" OR header STREQUAL "romlift/product.h")
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" folder "${header}")
      if(folder STREQUAL layer OR folder IN_LIST below)
        continue()
      endif()
      list(APPEND violations "${file} (${layer}) includes ${header}")
    endforeach()
  endforeach()
endforeach()

set(above_edges app update programs)
foreach(edge platform sim)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/src/${edge}/*.h" "${SOURCE_DIR}/src/${edge}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "/.*$" "" folder "${header}")
      if(folder IN_LIST above_edges)
        list(APPEND violations "${file} (${edge}) includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A core file includes a header of a higher layer or an edge:\n  ${text}")
endif()
