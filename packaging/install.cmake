# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where Linux hosts and desktops look (prefix and
# DESTDIR honoured), and the Debian files scripts/package.sh builds from.

include(GNUInstallDirs)

set(TONVALE_APP_ID "example.tonvale.Tonvale")
set(TONVALE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tonvale")
set(TONVALE_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")

# The release date: the commit's, when SOURCE_DATE_EPOCH carries it.
string(TIMESTAMP TONVALE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TONVALE_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The README picture's size, from its PNG header, for the AppStream screenshot.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/docs/editor.png" pngSize OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${pngSize}" 0 8 widthHex)
string(SUBSTRING "${pngSize}" 8 8 heightHex)
math(EXPR TONVALE_SCREENSHOT_WIDTH "0x${widthHex}")
math(EXPR TONVALE_SCREENSHOT_HEIGHT "0x${heightHex}")

foreach(template
        "${TONVALE_APP_ID}.metainfo.xml"
        "tonvale.1"
        "debian/changelog"
        "debian/control")
    configure_file("packaging/${template}.in" "${TONVALE_PACKAGING_DIR}/${template}" @ONLY)
endforeach()

# Hosts search lib/vst3 and lib/lv2 under the prefix, never the multiarch
# library folder.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tonvale_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION lib/vst3)
# The LV2 bundle: its binaries and the turtle written for them.
if(TARGET TonvaleLv2Bundle)
    install(DIRECTORY "${TONVALE_LV2_BUNDLE_DIR}" DESTINATION lib/lv2)
endif()
install(PROGRAMS "$<TARGET_FILE:Tonvale_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tonvale)

install(FILES "packaging/${TONVALE_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${TONVALE_PACKAGING_DIR}/${TONVALE_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
install(FILES "${TONVALE_PACKAGING_DIR}/tonvale.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md LICENSE DESTINATION "${TONVALE_DOC_DIR}")
install(FILES docs/editor.png DESTINATION "${TONVALE_DOC_DIR}/docs")
install(FILES resources/Anton-OFL.txt resources/Cousine-OFL.txt resources/Montserrat-OFL.txt
        DESTINATION "${TONVALE_DOC_DIR}/fonts")

# The icons are drawn by the project's own code at build time. Not in
# sanitizer builds: the renderer would run under their runtimes.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_executable(TonvaleIconRenderer packaging/IconRenderer.cpp)
    target_link_libraries(TonvaleIconRenderer PRIVATE Tonvale)

    set(iconFolder "${TONVALE_PACKAGING_DIR}/hicolor")
    set(icons "${iconFolder}/scalable/apps/${TONVALE_APP_ID}.svg")
    foreach(size 16 22 24 32 48 64 128 256 512)
        list(APPEND icons "${iconFolder}/${size}x${size}/apps/${TONVALE_APP_ID}.png")
    endforeach()
    add_custom_command(OUTPUT ${icons}
        COMMAND TonvaleIconRenderer "${iconFolder}" "${TONVALE_APP_ID}"
        DEPENDS TonvaleIconRenderer
        VERBATIM)
    add_custom_target(TonvaleIcons ALL DEPENDS ${icons})
    install(DIRECTORY "${iconFolder}/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor")
endif()
