# The host's nlohmann-json headers for a cross build. The target gets an include folder that
# holds nothing but a link to the nlohmann folder, so that no other host header can shadow the
# cross compiler's own.
include("${CMAKE_CURRENT_LIST_DIR}/host_json_headers.cmake")

if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_romlift_json_include "${CMAKE_BINARY_DIR}/host-json/include")
  file(MAKE_DIRECTORY "${_romlift_json_include}")
  if(NOT EXISTS "${_romlift_json_include}/nlohmann")
    file(CREATE_LINK "${ROMLIFT_HOST_JSON_HEADERS}" "${_romlift_json_include}/nlohmann" SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_romlift_json_include}")
endif()
set(nlohmann_json_FOUND TRUE)
