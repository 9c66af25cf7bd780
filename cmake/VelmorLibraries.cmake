# The plug-in's code as static libraries that depend one way, from processor/ and gui/
# down to presets/ and dsp/.
#
# Sources include each other by their folder ("dsp/dynamics/BandLayout.h"). A library
# does not get the source root as an include path: each folder is exposed through an
# include root of its own in the build tree (include-roots/<folder>/<folder>, a link to
# the source folder), and a library sees only the roots of its own folders and those of
# the libraries it links. So "processor/..." or "presets/..." included from dsp/ is not
# found and does not compile.
set (VELMOR_INCLUDE_ROOTS "${CMAKE_BINARY_DIR}/include-roots")

# The include root of a source folder, created (or pointed at this checkout) on configure.
function (velmor_include_root folder outVar)
    set (root "${VELMOR_INCLUDE_ROOTS}/${folder}")
    set (link "${root}/${folder}")
    set (target "${PROJECT_SOURCE_DIR}/${folder}")

    set (current "")
    if (IS_SYMLINK "${link}")
        file (READ_SYMLINK "${link}" current)
    endif()

    if (NOT current STREQUAL target)
        file (REMOVE "${link}")
        file (MAKE_DIRECTORY "${root}")
        file (CREATE_LINK "${target}" "${link}" SYMBOLIC RESULT linkResult)
        if (NOT linkResult EQUAL 0)
            message (FATAL_ERROR "Cannot create the include root ${link}: ${linkResult}")
        endif()
    endif()

    set (${outVar} "${root}" PARENT_SCOPE)
endfunction()

# velmor_add_library (name FOLDERS folder... LINKS library...)
# A static library of every .cpp and .h below the folders, compiled as the shared-code
# target compiles its own code, with the folders' include roots passed on to whatever
# links it.
function (velmor_add_library name)
    cmake_parse_arguments (PARSE_ARGV 1 lib "" "" "FOLDERS;LINKS")

    set (sources)
    set (roots)
    foreach (folder IN LISTS lib_FOLDERS)
        file (GLOB_RECURSE folderSources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
            "${PROJECT_SOURCE_DIR}/${folder}/*.h")
        list (APPEND sources ${folderSources})
        velmor_include_root (${folder} root)
        list (APPEND roots "${root}")
    endforeach()

    add_library (${name} STATIC ${sources})
    target_include_directories (${name} PUBLIC ${roots})
    target_link_libraries (${name} PUBLIC ${lib_LINKS})
    set_target_properties (${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()
