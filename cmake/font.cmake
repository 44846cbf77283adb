# The text screen's 8x16 code page 437 font, rasterised at build time from a
# system font by tools/fontgen (FreeType; fonts-dejavu-core on Debian).
find_package(Freetype)
find_file(DEMO_FONT_FILE DejaVuSansMono-Bold.ttf
  PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF
        /usr/local/share/fonts
  NO_DEFAULT_PATH)
find_file(DEMO_FONT_FALLBACK_FILE DejaVuSans-Bold.ttf
  PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF
        /usr/local/share/fonts
  NO_DEFAULT_PATH)

if(NOT FREETYPE_FOUND OR NOT DEMO_FONT_FILE)
  message(WARNING "No FreeType or no DejaVu Sans Mono Bold: the text screen in the window will be "
                  "blank. Install libfreetype-dev and fonts-dejavu-core.")
  return()
endif()

add_executable(fontgen tools/fontgen/main.cpp)
target_link_libraries(fontgen PRIVATE Freetype::Freetype)

set(DEMO_FONT_HEADER ${CMAKE_BINARY_DIR}/generated/cp437_font.inc)
set(DEMO_FONT_ARGS ${DEMO_FONT_HEADER} ${DEMO_FONT_FILE})
if(DEMO_FONT_FALLBACK_FILE)
  list(APPEND DEMO_FONT_ARGS ${DEMO_FONT_FALLBACK_FILE})
endif()
add_custom_command(
  OUTPUT ${DEMO_FONT_HEADER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND fontgen ${DEMO_FONT_ARGS}
  DEPENDS fontgen ${DEMO_FONT_FILE}
  COMMENT "Rasterising the text screen's font")
add_custom_target(demo_font DEPENDS ${DEMO_FONT_HEADER})
