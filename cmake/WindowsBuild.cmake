# The Windows x64 build (cross-built with MinGW-w64, see cmake/toolchains/). Debian's JUCE
# compiles none of its embedded zlib, libpng and libjpeg code: on Windows the static
# MinGW builds stand in for the Linux system libraries (scripts/install-deps-windows).
set (ZLIB_USE_STATIC_LIBS ON)
find_package (ZLIB REQUIRED)
find_package (PNG REQUIRED)
find_package (JPEG REQUIRED)

# JUCE's JPEG code includes libjpeg-turbo's internal header, installed beside jpeglib.h.
foreach (module juce_core juce_graphics)
    target_link_libraries (${module} INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endforeach()
