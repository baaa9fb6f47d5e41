# Shared part of the MinGW-w64 cross toolchains; the including file sets ROMLIFT_MINGW_TRIPLE
# and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the C++ library its full thread support; -static below keeps
# its runtime inside the program, so nothing beyond the system's own DLLs is needed.
set(CMAKE_C_COMPILER ${ROMLIFT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROMLIFT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${ROMLIFT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${ROMLIFT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ROMLIFT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only (libz.a, not the import library of zlib1.dll).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# nlohmann-json is header-only and not packaged for the target: take the host's headers.
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/host-json" CACHE PATH
    "Host nlohmann-json headers wrapped for the cross build")
