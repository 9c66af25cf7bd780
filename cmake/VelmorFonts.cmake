# Montserrat Light, Regular and Medium (SIL Open Font License 1.1, see
# resources/fonts/Montserrat-OFL.txt), embedded into the plug-in as the target
# VelmorFontData (namespace VelmorFontData, header VelmorFontData.h).
#
# The files come from the npm package @expo-google-fonts/montserrat at a pinned version,
# fetched once with `npm pack` into a cache outside the build folder (VELMOR_FONT_CACHE_DIR,
# by default ~/.cache/velmor/fonts), so new build folders and rebuilds fetch nothing.
# The package tarball and each font file are checked against the hashes below. With
# -DVELMOR_FONT_DIR=<folder> the build takes the three files from that folder instead
# (named as in the package, e.g. Montserrat_300Light.ttf, or Montserrat-Light.ttf) and
# checks them the same way.

set (VELMOR_FONT_PACKAGE "@expo-google-fonts/montserrat@0.4.2")
set (VELMOR_FONT_PACKAGE_TARBALL "expo-google-fonts-montserrat-0.4.2.tgz")
set (VELMOR_FONT_PACKAGE_SHA512
     "5f2abbaca261859384d57938c0a49256851e3a4166404321b59de9745ae061c90664cb35d790299a5775008f09bbecab9791b30dd7d1082a91af7dddbc40d850")

# face name, path inside the package, SHA-256, size in bytes
set (VELMOR_FONT_FACES Light Regular Medium)
set (VELMOR_FONT_Light_PACKAGE_PATH   "package/300Light/Montserrat_300Light.ttf")
set (VELMOR_FONT_Light_SHA256         "963d772c9c44b3c401b257d693ad26006fc7bd54215957d51356b40e36353f84")
set (VELMOR_FONT_Light_SIZE           330888)
set (VELMOR_FONT_Regular_PACKAGE_PATH "package/400Regular/Montserrat_400Regular.ttf")
set (VELMOR_FONT_Regular_SHA256       "ef9cf99f0175bef530b88934bd904fcf56f773cec6fd4dfb8ccaf7ce2bbd395e")
set (VELMOR_FONT_Regular_SIZE         330948)
set (VELMOR_FONT_Medium_PACKAGE_PATH  "package/500Medium/Montserrat_500Medium.ttf")
set (VELMOR_FONT_Medium_SHA256        "cd161cba3a3cdcf68ad721920fcd164c87e7b7cc9e6bad510278c3fa378d91d2")
set (VELMOR_FONT_Medium_SIZE          330872)

if (DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set (velmorDefaultFontCache "$ENV{XDG_CACHE_HOME}/velmor/fonts")
else()
    set (velmorDefaultFontCache "$ENV{HOME}/.cache/velmor/fonts")
endif()

set (VELMOR_FONT_DIR "" CACHE PATH
     "Folder with the three Montserrat TTF files (Light, Regular, Medium); empty: fetch them with npm")
set (VELMOR_FONT_CACHE_DIR "${velmorDefaultFontCache}" CACHE PATH
     "Where the fetched Montserrat files are kept between builds")

set (velmorFontHelp
"Provide the three files yourself: download the npm package ${VELMOR_FONT_PACKAGE} \
(for example `npm pack ${VELMOR_FONT_PACKAGE}` on a machine with access to the npm registry), \
unpack it and configure with -DVELMOR_FONT_DIR=<folder holding Montserrat_300Light.ttf, \
Montserrat_400Regular.ttf and Montserrat_500Medium.ttf>. scripts/install-deps installs npm.")

# True in resultVar when file has the face's size and SHA-256; the reason otherwise in reasonVar.
function (velmor_check_font_file face file resultVar reasonVar)
    set (${resultVar} FALSE PARENT_SCOPE)

    if (NOT EXISTS "${file}")
        set (${reasonVar} "${file} does not exist" PARENT_SCOPE)
        return()
    endif()

    file (SIZE "${file}" size)
    if (NOT size EQUAL VELMOR_FONT_${face}_SIZE)
        set (${reasonVar} "${file} has ${size} bytes, expected ${VELMOR_FONT_${face}_SIZE}" PARENT_SCOPE)
        return()
    endif()

    file (SHA256 "${file}" hash)
    if (NOT hash STREQUAL VELMOR_FONT_${face}_SHA256)
        set (${reasonVar} "${file} has SHA-256 ${hash}, expected ${VELMOR_FONT_${face}_SHA256}" PARENT_SCOPE)
        return()
    endif()

    set (${resultVar} TRUE PARENT_SCOPE)
endfunction()

# Fills the cache folder with Montserrat-<face>.ttf from the npm package.
function (velmor_fetch_fonts cacheDir)
    find_program (VELMOR_NPM_PROGRAM npm)
    if (NOT VELMOR_NPM_PROGRAM)
        message (FATAL_ERROR "The Montserrat fonts are not in ${cacheDir} and npm was not found to fetch them.\n${velmorFontHelp}")
    endif()

    set (workDir "${cacheDir}/.fetch-${VELMOR_FONT_PACKAGE_TARBALL}")
    file (REMOVE_RECURSE "${workDir}")
    file (MAKE_DIRECTORY "${workDir}")

    message (STATUS "Fetching ${VELMOR_FONT_PACKAGE} into ${cacheDir}")
    execute_process (
        COMMAND "${VELMOR_NPM_PROGRAM}" pack "${VELMOR_FONT_PACKAGE}" --ignore-scripts --loglevel=error
                --pack-destination "${workDir}"
        WORKING_DIRECTORY "${workDir}"
        RESULT_VARIABLE npmResult
        OUTPUT_VARIABLE npmOutput
        ERROR_VARIABLE npmError
        TIMEOUT 300)

    set (tarball "${workDir}/${VELMOR_FONT_PACKAGE_TARBALL}")
    if (NOT npmResult EQUAL 0 OR NOT EXISTS "${tarball}")
        file (REMOVE_RECURSE "${workDir}")
        message (FATAL_ERROR "Could not fetch the Montserrat fonts: `npm pack ${VELMOR_FONT_PACKAGE}` failed (${npmResult}).\n${npmError}\n${velmorFontHelp}")
    endif()

    file (SHA512 "${tarball}" tarballHash)
    if (NOT tarballHash STREQUAL VELMOR_FONT_PACKAGE_SHA512)
        file (REMOVE_RECURSE "${workDir}")
        message (FATAL_ERROR "The fetched package ${VELMOR_FONT_PACKAGE} has SHA-512 ${tarballHash}, expected ${VELMOR_FONT_PACKAGE_SHA512}.\n${velmorFontHelp}")
    endif()

    set (packagePaths)
    foreach (face IN LISTS VELMOR_FONT_FACES)
        list (APPEND packagePaths "${VELMOR_FONT_${face}_PACKAGE_PATH}")
    endforeach()
    list (APPEND packagePaths "package/LICENSE_FONT")

    execute_process (
        COMMAND "${CMAKE_COMMAND}" -E tar xzf "${tarball}" -- ${packagePaths}
        WORKING_DIRECTORY "${workDir}"
        RESULT_VARIABLE tarResult
        ERROR_VARIABLE tarError)
    if (NOT tarResult EQUAL 0)
        file (REMOVE_RECURSE "${workDir}")
        message (FATAL_ERROR "Could not unpack ${tarball}: ${tarError}\n${velmorFontHelp}")
    endif()

    # Check everything before the files take their final names, so an interrupted or
    # concurrent fetch never leaves a half-written font in the cache.
    foreach (face IN LISTS VELMOR_FONT_FACES)
        velmor_check_font_file (${face} "${workDir}/${VELMOR_FONT_${face}_PACKAGE_PATH}" ok reason)
        if (NOT ok)
            file (REMOVE_RECURSE "${workDir}")
            message (FATAL_ERROR "The package ${VELMOR_FONT_PACKAGE} holds an unexpected font: ${reason}.\n${velmorFontHelp}")
        endif()
    endforeach()

    foreach (face IN LISTS VELMOR_FONT_FACES)
        file (RENAME "${workDir}/${VELMOR_FONT_${face}_PACKAGE_PATH}" "${cacheDir}/Montserrat-${face}.ttf")
    endforeach()
    file (RENAME "${workDir}/package/LICENSE_FONT" "${cacheDir}/LICENSE_FONT")
    file (REMOVE_RECURSE "${workDir}")
endfunction()

set (velmorFontFiles)

if (NOT VELMOR_FONT_DIR STREQUAL "")
    foreach (face IN LISTS VELMOR_FONT_FACES)
        get_filename_component (packageName "${VELMOR_FONT_${face}_PACKAGE_PATH}" NAME)
        set (file "${VELMOR_FONT_DIR}/${packageName}")
        if (NOT EXISTS "${file}")
            set (file "${VELMOR_FONT_DIR}/Montserrat-${face}.ttf")
        endif()

        velmor_check_font_file (${face} "${file}" ok reason)
        if (NOT ok)
            message (FATAL_ERROR "VELMOR_FONT_DIR: no usable Montserrat ${face} (${packageName} or Montserrat-${face}.ttf): ${reason}.\n${velmorFontHelp}")
        endif()
        list (APPEND velmorFontFiles "${file}")
    endforeach()
else()
    set (cacheDir "${VELMOR_FONT_CACHE_DIR}/montserrat-0.4.2")
    file (MAKE_DIRECTORY "${cacheDir}")
    # Several checkouts share the cache: one configure at a time fetches.
    file (LOCK "${cacheDir}/.lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE lockResult)
    if (NOT lockResult EQUAL 0)
        message (FATAL_ERROR "Could not lock the font cache ${cacheDir}: ${lockResult}")
    endif()

    set (needFetch FALSE)
    foreach (face IN LISTS VELMOR_FONT_FACES)
        velmor_check_font_file (${face} "${cacheDir}/Montserrat-${face}.ttf" ok reason)
        if (NOT ok)
            set (needFetch TRUE)
        endif()
    endforeach()

    if (needFetch)
        velmor_fetch_fonts ("${cacheDir}")
    endif()

    foreach (face IN LISTS VELMOR_FONT_FACES)
        velmor_check_font_file (${face} "${cacheDir}/Montserrat-${face}.ttf" ok reason)
        if (NOT ok)
            message (FATAL_ERROR "The font cache holds an unusable file: ${reason}.\n${velmorFontHelp}")
        endif()
        list (APPEND velmorFontFiles "${cacheDir}/Montserrat-${face}.ttf")
    endforeach()

    file (LOCK "${cacheDir}/.lock" RELEASE)
endif()

# The embedded copies are made under fixed names, whatever the source folder calls them.
set (velmorFontStage "${CMAKE_BINARY_DIR}/fonts")
set (velmorStagedFonts)
foreach (face source IN ZIP_LISTS VELMOR_FONT_FACES velmorFontFiles)
    configure_file ("${source}" "${velmorFontStage}/Montserrat${face}.ttf" COPYONLY)
    list (APPEND velmorStagedFonts "${velmorFontStage}/Montserrat${face}.ttf")
endforeach()

juce_add_binary_data (VelmorFontData
    HEADER_NAME VelmorFontData.h
    NAMESPACE VelmorFontData
    SOURCES ${velmorStagedFonts})
set_target_properties (VelmorFontData PROPERTIES POSITION_INDEPENDENT_CODE ON)
