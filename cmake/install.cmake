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
set(MORVADEMO_HOMEPAGE "https://morvademo.example.org" CACHE STRING
    "The project's home page; the AppStream screenshots are its docs/scenes/*.png")
set(MORVADEMO_MAINTAINER "The morvademo authors <morvademo@example.org>" CACHE STRING
    "Maintainer of the Debian package")
# The AppStream id is the home page's host name reversed (org.example.morvademo),
# ending in the program's name.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" _host "${MORVADEMO_HOMEPAGE}")
string(REPLACE "." ";" _labels "${_host}")
list(REVERSE _labels)
list(JOIN _labels "." MORVADEMO_APPID)
if(NOT MORVADEMO_APPID MATCHES "\\.morvademo$")
  string(APPEND MORVADEMO_APPID ".morvademo")
endif()

set(MORVADEMO_DATA_PATH "${CMAKE_INSTALL_PREFIX}/share/morvademo/data")
set(_dist ${CMAKE_BINARY_DIR}/dist)

# The icons, from the title picture the content generator writes.
set(MORVADEMO_ICON_SIZES 32 48 128 192 256 512)
add_executable(icongen tools/icongen/main.cpp)
target_link_libraries(icongen PRIVATE ZLIB::ZLIB)
set(_icons)
foreach(size IN LISTS MORVADEMO_ICON_SIZES)
  list(APPEND _icons ${_dist}/morvademo-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_dist}
  COMMAND icongen ${DEMO_DATA_DIR}/tamr.pcx ${_dist} ${MORVADEMO_ICON_SIZES}
  DEPENDS icongen contentgen
  COMMENT "Drawing the icons from the title picture")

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
add_custom_target(morvademo_dist ALL DEPENDS ${_icons} ${_dist}/morvademo.6.gz ${_dist}/changelog.gz)
add_dependencies(morvademo_dist demo_data)

install(TARGETS morvademo RUNTIME DESTINATION games)
install(DIRECTORY ${DEMO_DATA_DIR}/ DESTINATION share/morvademo/data PATTERN .stamp EXCLUDE)
install(FILES ${_dist}/morvademo.6.gz DESTINATION share/man/man6)
install(FILES dist/morvademo.desktop DESTINATION share/applications)
foreach(size IN LISTS MORVADEMO_ICON_SIZES)
  install(FILES ${_dist}/morvademo-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME morvademo.png)
endforeach()
install(FILES ${_dist}/${MORVADEMO_APPID}.metainfo.xml DESTINATION share/metainfo)
install(FILES dist/morvademo.bash-completion DESTINATION share/bash-completion/completions RENAME morvademo)
install(FILES README.md LICENSE dist/copyright ${_dist}/changelog.gz DESTINATION share/doc/morvademo)

# The Debian package: cpack --config build/package/tree/CPackConfig.cmake
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvademo)
set(CPACK_PACKAGE_VENDOR "The morvademo authors")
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
