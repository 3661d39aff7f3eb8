# Cross-building for 64-bit Windows with mingw-w64 (posix thread model: std::thread and std::mutex).
# A 32-bit build is this file with i686-w64-mingw32 in place of x86_64-w64-mingw32.
# FRESHEN_MINGW_PREFIX: the folder of the libraries built for Windows (scripts/prepare-windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT FRESHEN_MINGW_PREFIX)
  set(FRESHEN_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-prefix")
endif()
get_filename_component(FRESHEN_MINGW_PREFIX "${FRESHEN_MINGW_PREFIX}" ABSOLUTE)
set(FRESHEN_MINGW_PREFIX "${FRESHEN_MINGW_PREFIX}" CACHE PATH "Libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FRESHEN_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${FRESHEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${FRESHEN_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static: the programs import only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
