# The same sources for 64-bit Windows: what Wine runs here for the end-to-end tests.
set(ROMLIFT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
