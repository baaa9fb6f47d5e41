# Fails when a file of the core includes a header of a layer above its own. The layers, from the
# bottom: the seams (src/seams: the System and the Window), scsi (the SCSI words every layer and
# adapter shares, which includes nothing of the program), form, package, drive, update, app. The
# simulator, the front ends and the tools are edges: no core file includes them. The OS adapters
# (src/platform: the routes, the systems, the trace) and the simulator sit below the programs and
# above the core's drive layer: they include neither app, update nor the programs. The ASPI request
# blocks (drive/aspi.h) are the ASPI route's own.
#   cmake -DSOURCE_DIR=<folder holding src/> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The quoted includes of every header and source file under src/<folder>, as "file|header" pairs.
function(quoted_includes folder out)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  set(pairs "")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      list(APPEND pairs "${file}|${header}")
    endforeach()
  endforeach()
  set(${out} "${pairs}" PARENT_SCOPE)
endfunction()

set(layers seams scsi form package drive update app)
set(violations "")
set(index 0)
foreach(layer IN LISTS layers)
  # A layer may include the seams, itself and the layers below it.
  list(SUBLIST layers 0 ${index} below)
  math(EXPR index "${index} + 1")
  quoted_includes(${layer} pairs)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    # A header beside the file, named without a folder, belongs to the same layer.
    if(NOT header MATCHES "/")
      continue()
    endif()
    # The product's name and version that CMake generates.
    if(header STREQUAL "romlift/product.h")
      continue()
    endif()
    string(REGEX REPLACE "/.*$" "" folder "${header}")
    if(folder STREQUAL layer OR folder IN_LIST below)
      continue()
    endif()
    list(APPEND violations "${file} (${layer}) includes ${header}")
  endforeach()
endforeach()

set(above_edges app update programs)
foreach(edge platform sim)
  quoted_includes(${edge} pairs)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    string(REGEX REPLACE "/.*$" "" folder "${header}")
    if(folder IN_LIST above_edges)
      list(APPEND violations "${file} (${edge}) includes ${header}")
    endif()
  endforeach()
endforeach()

# The ASPI request blocks belong to the ASPI route: in the core only the route's own files include
# them, and the update reaches its drives through the route seam alone, never
# naming one route.
set(aspi_route_files
  src/drive/aspi.h src/drive/aspi_route.h src/drive/aspi_route.cpp src/drive/discovery.h src/drive/discovery.cpp
  src/drive/scsi_request.h src/drive/scsi_request.cpp src/drive/request_wait.h
  src/drive/request_wait.cpp)
foreach(layer IN LISTS layers)
  quoted_includes(${layer} pairs)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    if(header STREQUAL "drive/aspi.h" AND NOT file IN_LIST aspi_route_files)
      list(APPEND violations "${file} (${layer}) includes ${header}, the ASPI route's own")
    endif()
    if(layer STREQUAL "update" AND
       header MATCHES "^drive/(aspi|aspi_route|discovery|scsi_request|request_wait)\\.h$")
      list(APPEND violations "${file} (update) includes ${header}, one route's own")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A core file includes a header of a higher layer or an edge:\n  ${text}")
endif()
