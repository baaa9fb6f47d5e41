# Sources that only parse a program's options: they run once per start, and the header-only
# parser they are built on costs most of a release build's compile time at full optimisation
# while gaining nothing from it. An optimised build compiles them at -O1.
function(romlift_option_parsing_sources)
  if(NOT MSVC)
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O1>")
  endif()
endfunction()
