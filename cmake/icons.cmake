# The program's icons, all drawn by tools/icongen from the title picture the
# content generator writes, in the native build (the Windows build takes
# them from it, as it takes the data):
#   dist/morvademo-SIZE.png       the desktop's icons (hicolor), the page's
#                                 favicon and manifest (192, 512)
#   dist/morvademo.ico            both Windows programs, the installer and
#                                 the uninstaller
#   generated/window_icon.inc     the window's own icon, compiled into the
#                                 live host (src/platform/live/icon.cpp)
set(MORVADEMO_ICON_SIZES 16 24 32 48 64 128 192 256 512)
set(MORVADEMO_ICO_SIZES 16 24 32 48 64 256)
set(MORVADEMO_WINDOW_ICON_SIZE 64)

add_executable(icongen tools/icongen/main.cpp)
target_link_libraries(icongen PRIVATE ZLIB::ZLIB)
set(_icon_dir ${CMAKE_BINARY_DIR}/dist)
set(MORVADEMO_ICON_FILES)
foreach(size IN LISTS MORVADEMO_ICON_SIZES)
  list(APPEND MORVADEMO_ICON_FILES ${_icon_dir}/morvademo-${size}.png)
endforeach()
set(MORVADEMO_ICO ${_icon_dir}/morvademo.ico)
set(DEMO_WINDOW_ICON ${CMAKE_BINARY_DIR}/generated/window_icon.inc)
add_custom_command(
  OUTPUT ${MORVADEMO_ICON_FILES} ${MORVADEMO_ICO} ${DEMO_WINDOW_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_icon_dir} ${CMAKE_BINARY_DIR}/generated
  COMMAND icongen ${DEMO_DATA_DIR}/tamr.pcx ${_icon_dir} ${MORVADEMO_ICON_SIZES}
  COMMAND icongen --ico ${MORVADEMO_ICO} ${DEMO_DATA_DIR}/tamr.pcx ${MORVADEMO_ICO_SIZES}
  COMMAND icongen --rgba ${DEMO_WINDOW_ICON} ${DEMO_DATA_DIR}/tamr.pcx ${MORVADEMO_WINDOW_ICON_SIZE}
  DEPENDS icongen ${DEMO_DATA_DIR}/.stamp
  COMMENT "Drawing the icons from the title picture")
add_custom_target(demo_icons DEPENDS ${MORVADEMO_ICON_FILES} ${MORVADEMO_ICO} ${DEMO_WINDOW_ICON})
add_dependencies(demo_icons demo_data)
