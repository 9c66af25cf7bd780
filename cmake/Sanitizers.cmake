# Sanitizer builds apply to every target, JUCE's modules included.
if (VELMOR_SANITIZE AND VELMOR_TSAN)
    message (FATAL_ERROR "VELMOR_SANITIZE and VELMOR_TSAN cannot be combined")
endif()

if (VELMOR_SANITIZE)
    set (sanitizerFlags "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
elseif (VELMOR_TSAN)
    set (sanitizerFlags "-fsanitize=thread -fno-omit-frame-pointer")
endif()

if (sanitizerFlags)
    set (CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${sanitizerFlags}")
    set (CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${sanitizerFlags}")
    set (CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} ${sanitizerFlags}")
    set (CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} ${sanitizerFlags}")
    set (CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} ${sanitizerFlags}")
endif()

# How many times longer the tests take in this build than in a plain one; the tests scale
# their time limits (for processes they start, and ctest's) by it.
if (VELMOR_SANITIZE)
    set (VELMOR_TIME_SCALE 5)
elseif (VELMOR_TSAN)
    set (VELMOR_TIME_SCALE 10)
else()
    set (VELMOR_TIME_SCALE 1)
endif()
