# Finds the host's nlohmann folder (outside the cross compiler's root) and its version.
find_path(_romlift_json_root nlohmann/json.hpp
  PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT _romlift_json_root)
  message(FATAL_ERROR "nlohmann-json headers not found on the host (nlohmann-json3-dev)")
endif()
set(ROMLIFT_HOST_JSON_HEADERS "${_romlift_json_root}/nlohmann")

file(STRINGS "${ROMLIFT_HOST_JSON_HEADERS}/detail/abi_macros.hpp" _romlift_json_version_lines
  REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
foreach(_part MAJOR MINOR PATCH)
  string(REGEX REPLACE ".*NLOHMANN_JSON_VERSION_${_part} +([0-9]+).*" "\\1" _romlift_json_${_part}
    "${_romlift_json_version_lines}")
endforeach()
set(ROMLIFT_HOST_JSON_VERSION
  "${_romlift_json_MAJOR}.${_romlift_json_MINOR}.${_romlift_json_PATCH}")
