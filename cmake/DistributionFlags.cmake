# SPDX-License-Identifier: Apache-2.0
#
# The distribution's hardening for the programs as installed and packaged: dpkg-buildflags with
# every hardening feature (fortified functions, stack protector, relro and bindnow), and
# position-independent executables. An optimised native Linux build takes them by default where
# dpkg-buildflags is found; a debug build cannot (fortification needs optimisation), and the
# presets say what they want. Of the flags, "-g" and "-O2" are left out: the package is stripped
# and no debug package is made, and the build type chooses the optimisation.
set(distribution_flags_default OFF)
find_program(ROMLIFT_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(ROMLIFT_DPKG_BUILDFLAGS)
if(ROMLIFT_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT ROMLIFT_SANITIZE AND NOT ROMLIFT_FUZZ)
  set(distribution_flags_default ON)
endif()
option(ROMLIFT_DISTRIBUTION_FLAGS
       "Build with the distribution's hardening flags (dpkg-buildflags, hardening=+all)"
       ${distribution_flags_default})

if(ROMLIFT_DISTRIBUTION_FLAGS)
  if(NOT ROMLIFT_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "ROMLIFT_DISTRIBUTION_FLAGS needs dpkg-buildflags (Debian's dpkg-dev)")
  endif()
  function(romlift_dpkg_flags variable out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${ROMLIFT_DPKG_BUILDFLAGS} --get ${variable}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$")
    string(JOIN " " flags ${flags})
    set(${out} "${flags}" PARENT_SCOPE)
  endfunction()
  romlift_dpkg_flags(CPPFLAGS cppflags)
  romlift_dpkg_flags(CFLAGS cflags)
  romlift_dpkg_flags(CXXFLAGS cxxflags)
  romlift_dpkg_flags(LDFLAGS ldflags)
  string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Distribution hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
endif()
