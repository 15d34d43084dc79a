# The installed layout (bin/, share/quorple-invader/, the desktop entry, icons, AppStream
# metadata, the manual page) and the Debian package made from it with CPack.

set(QI_APP_ID io.github.quorpleinvader.QuorpleInvader)
set(QI_RELEASE_DATE 2026-12-16)
set(QI_RELEASE_RFC2822 "Wed, 16 Dec 2026 06:00:00 +0000")
set(CPACK_PACKAGE_CONTACT "The Quorple Invader developers <quorpleinvader@users.noreply.github.com>")
set(QI_DESKTOP_SRC ${CMAKE_SOURCE_DIR}/desktop)
set(QI_DESKTOP_OUT ${CMAKE_BINARY_DIR}/generated/desktop)

install(TARGETS QuorpleInvader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop icons: one picture of ours, drawn at every size the icon theme asks for.
set(QI_ICON_SVG ${QI_DESKTOP_SRC}/${QI_APP_ID}.svg)
set(QI_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${QI_DESKTOP_OUT}/icons/${size}/${QI_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QI_DESKTOP_OUT}/icons/${size}
    COMMAND qi_artgen --icon ${size} ${png} ${QI_ICON_SVG}
    DEPENDS qi_artgen ${QI_ICON_SVG}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND QI_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${QI_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Texts that carry the version and release date; the manual page and changelog are compressed
# without a time stamp, as Debian wants them.
configure_file(${QI_DESKTOP_SRC}/${QI_APP_ID}.metainfo.xml.in ${QI_DESKTOP_OUT}/${QI_APP_ID}.metainfo.xml @ONLY)
configure_file(${QI_DESKTOP_SRC}/QuorpleInvader.6.in ${QI_DESKTOP_OUT}/QuorpleInvader.6 @ONLY)
configure_file(${QI_DESKTOP_SRC}/debian/changelog.in ${QI_DESKTOP_OUT}/changelog @ONLY)
find_program(QI_GZIP gzip REQUIRED)
foreach(text QuorpleInvader.6 changelog)
  add_custom_command(
    OUTPUT ${QI_DESKTOP_OUT}/${text}.gz
    COMMAND ${QI_GZIP} -9n -c ${QI_DESKTOP_OUT}/${text} > ${QI_DESKTOP_OUT}/${text}.gz
    DEPENDS ${QI_DESKTOP_OUT}/${text}
    COMMENT "Compressing ${text}")
endforeach()
add_custom_target(qi_desktop ALL DEPENDS ${QI_ICON_PNGS} ${QI_DESKTOP_OUT}/QuorpleInvader.6.gz
                                         ${QI_DESKTOP_OUT}/changelog.gz)

install(FILES ${QI_DESKTOP_SRC}/${QI_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QI_DESKTOP_OUT}/${QI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QI_DESKTOP_OUT}/QuorpleInvader.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QI_DESKTOP_OUT}/changelog.gz ${QI_DESKTOP_SRC}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorple-invader)

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME quorple-invader)
set(CPACK_PACKAGE_VENDOR "The Quorple Invader developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade shooter: stop the marching aliens")
set(CPACK_PACKAGE_DESCRIPTION
    "Steer your ship along the bottom of the screen and shoot upward at a\n\
formation of 21 aliens that marches from side to side, steps down at each\n\
edge and speeds up as it goes. Take cover behind four crumbling walls, shoot\n\
down the saucer and catch the bonus. Levels come from level packs of\n\
pictures, music and sounds; the high-score table is kept on your computer.\n\
Plays with the keyboard, a game pad, the mouse or touch.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorpleinvader.github.io/")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Names in Chinese, Japanese or Korean letters are drawn from a system font that has them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk | fonts-wqy-microhei | fonts-droid-fallback")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianLayout.cmake)
include(CPack)
