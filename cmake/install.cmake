# Installing the program like any other on the system, and its Debian
# package (tools/package.sh):
#   cmake --install build/release --prefix P
# puts the program in P/games (the Debian place for games), the generated
# data in P/share/morvademo/data (the program looks for it there, relative
# to itself, so it runs from any directory), and beside them its manual page,
# desktop entry, icons, AppStream metainfo, bash completion and documents.
# The Windows program is packed by tools/windows.sh instead, and the page
# built by tools/web.sh.
if(WIN32 OR EMSCRIPTEN)
  return()
endif()

set(MORVADEMO_DATE "2026-12-24")
include(dist/identity.cmake)

set(MORVADEMO_DATA_PATH "${CMAKE_INSTALL_PREFIX}/share/morvademo/data")
set(_dist ${CMAKE_BINARY_DIR}/dist)

# The manual page and the changelog go in gzip-compressed, without a time
# stamp, as Debian wants them.
configure_file(dist/morvademo.6.in ${_dist}/morvademo.6 @ONLY)
configure_file(dist/morvademo.metainfo.xml.in ${_dist}/${MORVADEMO_APPID}.metainfo.xml @ONLY)
configure_file(dist/changelog.in ${_dist}/changelog @ONLY)
add_custom_command(
  OUTPUT ${_dist}/morvademo.6.gz ${_dist}/changelog.gz
  COMMAND gzip -9nkf ${_dist}/morvademo.6 ${_dist}/changelog
  DEPENDS ${_dist}/morvademo.6 ${_dist}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(morvademo_dist ALL DEPENDS ${MORVADEMO_ICON_FILES} ${_dist}/morvademo.6.gz ${_dist}/changelog.gz)
add_dependencies(morvademo_dist demo_data demo_icons)

install(TARGETS morvademo RUNTIME DESTINATION games)
install(DIRECTORY ${DEMO_DATA_DIR}/ DESTINATION share/morvademo/data PATTERN .stamp EXCLUDE)
install(FILES ${_dist}/morvademo.6.gz DESTINATION share/man/man6)
install(FILES dist/morvademo.desktop DESTINATION share/applications)
# Every size the icon set has, each in its hicolor directory (cmake/icons.cmake).
foreach(size IN LISTS MORVADEMO_ICON_SIZES)
  install(FILES ${_dist}/morvademo-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME morvademo.png)
endforeach()
install(FILES ${_dist}/${MORVADEMO_APPID}.metainfo.xml DESTINATION share/metainfo)
install(FILES dist/morvademo.bash-completion DESTINATION share/bash-completion/completions RENAME morvademo)
# The players' read-me (docs/PLAYING.md) is the package's README; the
# builders' README stays in the source.
install(FILES docs/PLAYING.md DESTINATION share/doc/morvademo RENAME README.md)
install(FILES LICENSE dist/copyright ${_dist}/changelog.gz DESTINATION share/doc/morvademo)

# The Debian package: cpack --config build/package/tree/CPackConfig.cmake
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvademo)
set(CPACK_PACKAGE_VENDOR "${MORVADEMO_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s PC demo rebuilt: VGA effects in step with its music")
set(CPACK_PACKAGE_DESCRIPTION
    "A 320x200 256-colour VGA demo from the early 1990s, rebuilt: picture
effects, two texture tunnels, a light-ray scene, an environment-mapped torus
and a lit surface, in step with an S3M music module. It plays in a window
with real sound and frame-exact 70 Hz timing, and it renders headless, frame
by frame, to a video (with ffmpeg), a WAV file or PNG pictures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVADEMO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVADEMO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg is only for --render, and pulls in a large stack: suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
