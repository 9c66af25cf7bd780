# Cross-build for Windows x64 with Debian's MinGW-w64 (posix thread model: the win32 model
# of GCC 12 has no std::thread).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (velmorMingw x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${velmorMingw}-gcc-posix)
set (CMAKE_CXX_COMPILER ${velmorMingw}-g++-posix)
set (CMAKE_RC_COMPILER ${velmorMingw}-windres)
set (CMAKE_AR ${velmorMingw}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB ${velmorMingw}-gcc-ranlib-posix CACHE FILEPATH "")
set (CMAKE_OBJCOPY ${velmorMingw}-objcopy CACHE FILEPATH "")
set (CMAKE_STRIP ${velmorMingw}-strip CACHE FILEPATH "")

set (CMAKE_FIND_ROOT_PATH /usr/${velmorMingw})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages (JUCE's CMake folder, GTest's) are found on the build machine.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Everything links the compiler's runtime statically, so the binaries need none of
# MinGW's DLLs.
foreach (kind EXE SHARED MODULE)
    set (CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# GCC may spill 32-byte vectors with aligned moves to a stack that Windows aligns to 16
# bytes only; unaligned moves are as fast on aligned data and never fault.
set (CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set (CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The static libpng and libjpeg-turbo that scripts/install-deps-windows builds.
if (VELMOR_WIN_DEPS_PREFIX)
    list (APPEND CMAKE_FIND_ROOT_PATH "${VELMOR_WIN_DEPS_PREFIX}")
endif()
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMOR_WIN_DEPS_PREFIX)
