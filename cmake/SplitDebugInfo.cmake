# Release bundles carry no debug sections or symbol tables. After a plug-in module links
# (in every build type but Debug), its debug information and symbols move into a file of
# their own, <debug folder>/<module file name>.debug, outside the bundle; the module keeps
# only a link to it (.gnu_debuglink, with its checksum). A debugger finds the file beside
# the module or in a ".debug" folder beside it, so copy it there to debug the bundle.
# The static libraries that the tests and tools link are left as they are.
#
#     velmor_split_debug_info (TARGET DEBUG_FOLDER)

function (velmor_split_debug_info target debugFolder)
    if (CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    if (NOT CMAKE_OBJCOPY)
        message (FATAL_ERROR "No objcopy found (CMAKE_OBJCOPY): the release bundle cannot be stripped")
    endif()

    set (debugFile "${debugFolder}/$<TARGET_FILE_NAME:${target}>.debug")
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${debugFolder}"
        COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${debugFile}"
        COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${debugFile}" "$<TARGET_FILE:${target}>"
        COMMENT "Moving the debug information of ${target} out of the bundle"
        VERBATIM)
endfunction()
