# The VST3 wrapper of the installed JUCE module reads a size from the tail of a saved
# state and trusts it, and answers a host's size check with its own aspect-ratio
# arithmetic instead of the editor's constrainer. The build compiles a patched copy of
# the plug-in client module instead of the installed one; the installed package is
# never edited.
set (VELMOR_PATCHED_CLIENT_DIR "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")
set (velmorClientPatches
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-state-bounds.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-size-check.patch")
set (velmorPatchStamp "${CMAKE_BINARY_DIR}/patched-juce/applied.stamp")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velmorClientPatches})

set (velmorPatchKey "${JUCE_MODULES_DIR}")
foreach (patchFile IN LISTS velmorClientPatches)
    file (SHA256 "${patchFile}" velmorPatchHash)
    string (APPEND velmorPatchKey ";${velmorPatchHash}")
endforeach()

set (velmorStampContent "")
if (EXISTS "${velmorPatchStamp}")
    file (READ "${velmorPatchStamp}" velmorStampContent)
endif()

if (NOT velmorStampContent STREQUAL velmorPatchKey)
    find_program (PATCH_PROGRAM patch REQUIRED)
    file (REMOVE_RECURSE "${VELMOR_PATCHED_CLIENT_DIR}")
    file (COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${CMAKE_BINARY_DIR}/patched-juce")
    foreach (patchFile IN LISTS velmorClientPatches)
        execute_process (
            COMMAND "${PATCH_PROGRAM}" -p1 --forward --binary --input "${patchFile}"
            WORKING_DIRECTORY "${VELMOR_PATCHED_CLIENT_DIR}"
            RESULT_VARIABLE patchResult
            OUTPUT_VARIABLE patchOutput
            ERROR_VARIABLE patchOutput)
        if (NOT patchResult EQUAL 0)
            message (FATAL_ERROR "Could not apply ${patchFile}:\n${patchOutput}")
        endif()
    endforeach()
    file (WRITE "${velmorPatchStamp}" "${velmorPatchKey}")
endif()

# The wrapper's translation unit includes the wrapper source by a relative path, so
# pointing the VST3 client target at the copy compiles the patched wrapper.
set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY
    INTERFACE_SOURCES "${VELMOR_PATCHED_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp")
