# The build compiles patched copies of some installed JUCE modules instead of the
# originals; the installed package is never edited. Each module is copied whole into
# build/patched-juce/<module> and its patches applied there:
#  - juce_audio_plugin_client: the VST3 wrapper reads a size from the tail of a saved
#    state and trusts it, and answers a host's size check with its own aspect-ratio
#    arithmetic instead of the editor's constrainer.
#  - juce_gui_basics: inside a plug-in, a failed X request of the Linux window system
#    (on a window the host has just destroyed) reaches the host's X error handler, which
#    ends GTK hosts; every request runs inside a local error trap instead.
#    Events that Xlib has read into its queue while a request waited for its reply are
#    dispatched when the message loop comes round (the event loop watches only the
#    socket, so they would wait for the next event: a button release, and the click,
#    lost).
#    A window that has asked for no repaint for half a second calls its vblank listeners
#    10 times a second instead of at the display's rate (60 Hz when the display does not
#    say, not 100), so an editor where nothing moves hardly wakes the process.
#    The vblank callbacks come from a timerfd that the event loop (the host's run loop
#    inside a plug-in) watches, not from the framework's timer thread, which had to wake,
#    post a message and wait for it on every frame.
#    An opaque window's regions are not cleared before it paints them, and the blits of
#    one paint share one error trap (traps nest; only the outermost one syncs); the
#    completion event of a shared-memory paint, which sends no request, is handled
#    outside any trap.
#    A window's minimised state (WM_STATE) is read from the server once and again only
#    after a PropertyNotify says it changed, not on every ask.
#  - juce_gui_extra: the same for the XEmbed component that embeds a foreign window
#    (it uses the trap of the patched juce_gui_basics beside it).
#  - juce_audio_processors (its VST3 hosting, compiled into velmor-host only): the timer
#    that hands parameter changes made off the message thread to a hosted controller
#    runs at 10 Hz, not 60, so the test host's own wake-ups stay out of the editor's
#    measured share of a core.
set (VELMOR_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/patched-juce")
set (VELMOR_PATCHED_CLIENT_DIR "${VELMOR_PATCHED_JUCE_DIR}/juce_audio_plugin_client")
set (VELMOR_PATCHED_GUI_BASICS_DIR "${VELMOR_PATCHED_JUCE_DIR}/juce_gui_basics")
set (VELMOR_PATCHED_GUI_EXTRA_DIR "${VELMOR_PATCHED_JUCE_DIR}/juce_gui_extra")
set (VELMOR_PATCHED_PROCESSORS_DIR "${VELMOR_PATCHED_JUCE_DIR}/juce_audio_processors")

set (velmorPatchesOf_juce_audio_plugin_client
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-state-bounds.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-size-check.patch")
set (velmorPatchesOf_juce_gui_basics
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-error-trap.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-queued-events.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-idle-vblank.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-opaque-paint.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-minimised-state.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-vblank-timerfd.patch")
set (velmorPatchesOf_juce_gui_extra
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-xembed-error-trap.patch")
set (velmorPatchesOf_juce_audio_processors
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-host-dispatch-rate.patch")
set (velmorPatchedModules juce_audio_plugin_client juce_gui_basics juce_gui_extra juce_audio_processors)

find_program (PATCH_PROGRAM patch REQUIRED)

foreach (module IN LISTS velmorPatchedModules)
    set (patches ${velmorPatchesOf_${module}})
    set (moduleCopy "${VELMOR_PATCHED_JUCE_DIR}/${module}")
    set (stamp "${VELMOR_PATCHED_JUCE_DIR}/${module}.stamp")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # The copy is made again when the installed module or any patch changes.
    set (patchKey "${JUCE_MODULES_DIR}")
    foreach (patchFile IN LISTS patches)
        file (SHA256 "${patchFile}" patchHash)
        string (APPEND patchKey ";${patchHash}")
    endforeach()

    set (stampContent "")
    if (EXISTS "${stamp}")
        file (READ "${stamp}" stampContent)
    endif()

    if (NOT stampContent STREQUAL patchKey OR NOT EXISTS "${moduleCopy}")
        file (REMOVE_RECURSE "${moduleCopy}")
        file (COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${VELMOR_PATCHED_JUCE_DIR}")
        foreach (patchFile IN LISTS patches)
            execute_process (
                COMMAND "${PATCH_PROGRAM}" -p1 --forward --binary --input "${patchFile}"
                WORKING_DIRECTORY "${moduleCopy}"
                RESULT_VARIABLE patchResult
                OUTPUT_VARIABLE patchOutput
                ERROR_VARIABLE patchOutput)
            if (NOT patchResult EQUAL 0)
                message (FATAL_ERROR "Could not apply ${patchFile}:\n${patchOutput}")
            endif()
        endforeach()
        file (WRITE "${stamp}" "${patchKey}")
    endif()
endforeach()

# Each module's translation unit includes the module's sources by relative paths, so
# pointing the module target at the copy's unit compiles the patched sources. The
# headers stay the installed ones (the patches change no declaration).
set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY
    INTERFACE_SOURCES "${VELMOR_PATCHED_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp")
set_property (TARGET juce_gui_basics PROPERTY
    INTERFACE_SOURCES "${VELMOR_PATCHED_GUI_BASICS_DIR}/juce_gui_basics.cpp")
set_property (TARGET juce_gui_extra PROPERTY
    INTERFACE_SOURCES "${VELMOR_PATCHED_GUI_EXTRA_DIR}/juce_gui_extra.cpp")
set_property (TARGET juce_audio_processors PROPERTY
    INTERFACE_SOURCES "${VELMOR_PATCHED_PROCESSORS_DIR}/juce_audio_processors.cpp"
                      "${VELMOR_PATCHED_PROCESSORS_DIR}/juce_audio_processors_ara.cpp"
                      "${VELMOR_PATCHED_PROCESSORS_DIR}/juce_audio_processors_lv2_libs.cpp")
