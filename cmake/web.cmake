# The demo compiled to wasm (Emscripten, the "web" preset; tools/web.sh sets
# it all up):
#   morvademo       the page: the browser host, or the virtual clock when the
#                   page's address asks for it; written with its data files
#                   and the page's own html and js into WEB_PAGE_DIR
#   morvademo-node  the same program under node with the host's command line
#                   and the real file system, for comparing its outputs with
#                   the native build's
# The content generator and the font rasteriser are native programs: their
# outputs come from the native build in WEB_NATIVE_DIR. zlib and the player
# library come from WEB_DEPS_DIR (compiled from Debian's source packages).
set(WEB_NATIVE_DIR "${CMAKE_SOURCE_DIR}/build/release" CACHE PATH "Native build with the data files and the font")
set(WEB_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "zlib and libopenmpt compiled to wasm")
set(WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is written")

foreach(needed "${WEB_NATIVE_DIR}/data/.stamp" "${WEB_NATIVE_DIR}/generated/cp437_font.inc"
               "${WEB_DEPS_DIR}/lib/libopenmpt.a" "${WEB_DEPS_DIR}/lib/libz.a")
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "${needed} is missing: build the page with tools/web.sh")
  endif()
endforeach()

add_compile_options(-Wall -Wextra)

add_library(web_openmpt STATIC IMPORTED)
set_target_properties(web_openmpt PROPERTIES IMPORTED_LOCATION "${WEB_DEPS_DIR}/lib/libopenmpt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_DEPS_DIR}/include")
add_library(web_zlib STATIC IMPORTED)
set_target_properties(web_zlib PROPERTIES IMPORTED_LOCATION "${WEB_DEPS_DIR}/lib/libz.a"
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_DEPS_DIR}/include")

# Everything but the program's entry and the SDL window.
file(GLOB WEB_CORE_SOURCES CONFIGURE_DEPENDS
  src/driver/*.cpp src/gfx/*.cpp src/scenes/*.cpp src/torus/*.cpp src/sound/*.cpp src/platform/*.cpp)
list(FILTER WEB_CORE_SOURCES EXCLUDE REGEX "/(main|live_host)\\.cpp$")
add_library(web_core STATIC ${WEB_CORE_SOURCES})
target_include_directories(web_core PUBLIC src "${WEB_NATIVE_DIR}/generated")
target_link_libraries(web_core PUBLIC web_openmpt web_zlib)
target_compile_definitions(web_core PRIVATE DEMO_DATA_DIR="/data" DEMO_VERSION="${PROJECT_VERSION}")

set(WEB_LINK_COMMON -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

add_executable(morvademo-node src/platform/main.cpp src/platform/web/wasm_only.cpp)
target_link_libraries(morvademo-node PRIVATE web_core)
target_compile_definitions(morvademo-node PRIVATE DEMO_DATA_DIR="${WEB_NATIVE_DIR}/data")
target_link_options(morvademo-node PRIVATE ${WEB_LINK_COMMON} -sENVIRONMENT=node -sNODERAWFS=1)

# The page. Every wait sleeps through ASYNCIFY; the player library and the
# standard library never wait, so they are left out of its instrumentation.
add_executable(morvademo src/platform/web/web_main.cpp src/platform/web/web_host.cpp
  src/platform/web/wasm_only.cpp)
target_link_libraries(morvademo PRIVATE web_core)
set_target_properties(morvademo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${WEB_PAGE_DIR}")
target_compile_definitions(morvademo PRIVATE DEMO_DATA_DIR="/data")
target_link_options(morvademo PRIVATE ${WEB_LINK_COMMON}
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createMorvademo
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=['OpenMPT::*','openmpt_*','mpt::*','std::*']"
  -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS']"
  "-sEXPORTED_FUNCTIONS=['_main','_WebScreenshot']"
  "SHELL:--preload-file ${WEB_NATIVE_DIR}/data@/data" "SHELL:--exclude-file *.stamp")
set_property(TARGET morvademo APPEND PROPERTY LINK_DEPENDS "${WEB_NATIVE_DIR}/data/.stamp")

# The page's own files, copied beside the program.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS src/platform/web/page/*)
set(WEB_PAGE_OUTPUTS)
foreach(file ${WEB_PAGE_FILES})
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "${WEB_PAGE_DIR}/${name}"
    COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${WEB_PAGE_DIR}/${name}"
    DEPENDS "${file}")
  list(APPEND WEB_PAGE_OUTPUTS "${WEB_PAGE_DIR}/${name}")
endforeach()
add_custom_target(web_page ALL DEPENDS ${WEB_PAGE_OUTPUTS})
