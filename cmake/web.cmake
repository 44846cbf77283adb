# The demo compiled to wasm (Emscripten, the "web" preset; tools/web.sh sets
# it all up). The layers are the native build's libraries, compiled again;
# the live host is left out and two programs are made:
#   morvademo       the page (src/main_web.cpp): the browser host of
#                   src/platform/web/, or the virtual clock when the page's
#                   address asks for it; written with its data files and the
#                   page's own html and js into WEB_PAGE_DIR
#   morvademo-node  src/main.cpp under node, with the host's command line and
#                   the real file system, for comparing its outputs with the
#                   native build's
# The content generator and the font rasteriser are native programs: their
# outputs come from the native build in WEB_NATIVE_DIR. zlib, libspng and
# the player library come from WEB_DEPS_DIR, compiled from Debian's source
# packages.
set(WEB_NATIVE_DIR "${CMAKE_SOURCE_DIR}/build/release" CACHE PATH "Native build with the data files and the font")
set(WEB_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "zlib and libopenmpt compiled to wasm")
set(WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is written")

foreach(needed "${WEB_NATIVE_DIR}/data/.stamp" "${WEB_NATIVE_DIR}/generated/cp437_font.inc"
               "${WEB_NATIVE_DIR}/morvademo" "${WEB_NATIVE_DIR}/dist/morvademo-192.png"
               "${WEB_DEPS_DIR}/lib/libopenmpt.a" "${WEB_DEPS_DIR}/lib/libz.a" "${WEB_DEPS_DIR}/lib/libspng.a")
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "${needed} is missing: build the page with tools/web.sh")
  endif()
endforeach()

# Wasm SIMD lets the compiler vectorise the pixel loops as it does natively.
add_compile_options(-msimd128)

set(DEMO_DATA_DIR "${WEB_NATIVE_DIR}/data")
set(DEMO_GENERATED_DIR "${WEB_NATIVE_DIR}/generated")
# The POSIX calls, less the processes wasm does not have.
set(DEMO_OS_SOURCE src/platform/os_posix.cpp src/platform/os_posix_places.cpp src/platform/os_posix_stops.cpp
    src/platform/os_wasm.cpp)

# The same names as the native libraries', so that the layers link them alike.
add_library(PkgConfig::OPENMPT STATIC IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES IMPORTED_LOCATION "${WEB_DEPS_DIR}/lib/libopenmpt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_DEPS_DIR}/include")
add_library(PkgConfig::SPNG STATIC IMPORTED)
set_target_properties(PkgConfig::SPNG PROPERTIES IMPORTED_LOCATION "${WEB_DEPS_DIR}/lib/libspng.a"
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_DEPS_DIR}/include" INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION "${WEB_DEPS_DIR}/lib/libz.a"
  INTERFACE_INCLUDE_DIRECTORIES "${WEB_DEPS_DIR}/include")

# Called once the layers are defined.
function(web_programs)
  # The optimiser after the link would inline every procedure that has one
  # caller: a scene's per-frame procedures into its entry and on into main,
  # which runs once, so the engine never compiles their loops beyond its
  # first tier (a function is optimised when it is called again, never while
  # it runs). Kept as procedures of their own they are optimised after their
  # first frames.
  set(link_common -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    "-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=0")

  add_executable(morvademo-node src/main.cpp src/platform/web/no_window.cpp)
  target_link_libraries(morvademo-node PRIVATE driver platform_virtual)
  target_compile_definitions(morvademo-node PRIVATE DEMO_DATA_DIR="${DEMO_DATA_DIR}")
  target_link_options(morvademo-node PRIVATE ${link_common} -sENVIRONMENT=node -sNODERAWFS=1)

  # The page. Every wait sleeps through ASYNCIFY; the player library and
  # the standard library never wait, so they are left out of its
  # instrumentation (which keeps the wasm small).
  add_executable(morvademo src/main_web.cpp src/platform/web/host.cpp src/platform/web/sound.cpp
    src/platform/web/controls.cpp src/platform/web/input.cpp src/platform/web/screen.cpp
    src/platform/web/mixer.cpp)
  target_link_libraries(morvademo PRIVATE driver platform_virtual)
  target_compile_definitions(morvademo PRIVATE DEMO_DATA_DIR="/data")
  set_target_properties(morvademo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${WEB_PAGE_DIR}")
  target_link_options(morvademo PRIVATE ${link_common}
    -sENVIRONMENT=web,worker -sMODULARIZE=1 -sEXPORT_NAME=createMorvademo
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    "-sASYNCIFY_REMOVE=['OpenMPT::*','openmpt_*','mpt::*','std::*']" "-sASYNCIFY_IMPORTS=['web_yield','web_sleep','web_mixer_wait']"
    -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS']"
    "-sEXPORTED_FUNCTIONS=['_main','_WebScreenshot','_WebTopUpSound','_WebResync','_MusicRowsOpen','_MusicRowsMix','_malloc']"
    "SHELL:--preload-file ${DEMO_DATA_DIR}@/data" "SHELL:--exclude-file *.stamp")
  set_property(TARGET morvademo APPEND PROPERTY LINK_DEPENDS "${DEMO_DATA_DIR}/.stamp")

  # The page's own files, copied beside the program.
  file(GLOB page_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/web/page/*")
  list(FILTER page_files EXCLUDE REGEX "\\.in$")
  set(page_outputs)
  foreach(file ${page_files})
    get_filename_component(name "${file}" NAME)
    add_custom_command(OUTPUT "${WEB_PAGE_DIR}/${name}"
      COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${WEB_PAGE_DIR}/${name}"
      DEPENDS "${file}")
    list(APPEND page_outputs "${WEB_PAGE_DIR}/${name}")
  endforeach()
  # The icons (favicon; touch icon, the manifest's and the lock screen's)
  # as the native build draws them. 192 px is what a browser wants to
  # install a page; a 512 px one would be a tenth of the page's 1.6 MB.
  foreach(size 32 192)
    set(icon "${WEB_NATIVE_DIR}/dist/morvademo-${size}.png")
    add_custom_command(OUTPUT "${WEB_PAGE_DIR}/morvademo-${size}.png"
      COMMAND ${CMAKE_COMMAND} -E copy "${icon}" "${WEB_PAGE_DIR}/morvademo-${size}.png"
      DEPENDS "${icon}")
    list(APPEND page_outputs "${WEB_PAGE_DIR}/morvademo-${size}.png")
  endforeach()
  set(page_script "${CMAKE_SOURCE_DIR}/cmake/web-page.cmake")
  set(look_dir "${CMAKE_SOURCE_DIR}/src/platform/look")
  add_custom_command(OUTPUT "${WEB_PAGE_DIR}/morvademo-look.js"
    COMMAND ${CMAKE_COMMAND} -DMODE=look "-DVERT=${look_dir}/look.vert" "-DFRAG=${look_dir}/look.frag"
            "-DOUT=${WEB_PAGE_DIR}/morvademo-look.js" -P "${page_script}"
    DEPENDS "${look_dir}/look.vert" "${look_dir}/look.frag" "${page_script}")
  # The native program is the same demo: its jumps give the chapters.
  add_custom_command(OUTPUT "${WEB_PAGE_DIR}/morvademo-chapters.json"
    COMMAND ${CMAKE_COMMAND} -DMODE=chapters "-DPROGRAM=${WEB_NATIVE_DIR}/morvademo" "-DDATA=${DEMO_DATA_DIR}"
            "-DWORK=${CMAKE_BINARY_DIR}/chapters" "-DOUT=${WEB_PAGE_DIR}/morvademo-chapters.json"
            -P "${page_script}"
    DEPENDS "${WEB_NATIVE_DIR}/morvademo" "${DEMO_DATA_DIR}/.stamp" "${page_script}")
  list(APPEND page_outputs "${WEB_PAGE_DIR}/morvademo-look.js" "${WEB_PAGE_DIR}/morvademo-chapters.json")
  add_custom_target(web_page ALL DEPENDS ${page_outputs})
  # The service worker last, over every file of the page.
  set(worker_template "${CMAKE_SOURCE_DIR}/src/platform/web/page/morvademo-sw.js.in")
  add_custom_command(OUTPUT "${WEB_PAGE_DIR}/morvademo-sw.js"
    COMMAND ${CMAKE_COMMAND} -DMODE=worker "-DDIR=${WEB_PAGE_DIR}" "-DTEMPLATE=${worker_template}"
            -P "${page_script}"
    DEPENDS ${page_outputs} morvademo "${worker_template}" "${page_script}")
  add_custom_target(web_worker ALL DEPENDS "${WEB_PAGE_DIR}/morvademo-sw.js")
  add_dependencies(web_worker web_page morvademo)

  # The heaviest frames timed in wasm, for tests/web/figures.py: under node
  # and in a page of its own (build/wasm/frames/).
  add_executable(morvademo-frames tests/web/frames.cpp bench/frame_work.cpp)
  target_include_directories(morvademo-frames PRIVATE bench)
  target_link_libraries(morvademo-frames PRIVATE driver platform_virtual)
  set_target_properties(morvademo-frames PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/frames")
  target_link_options(morvademo-frames PRIVATE ${link_common} -sENVIRONMENT=web,node
    "SHELL:--preload-file ${DEMO_DATA_DIR}@/data" "SHELL:--exclude-file *.stamp")
  configure_file("${CMAKE_SOURCE_DIR}/tests/web/frames.html" "${CMAKE_BINARY_DIR}/frames/index.html" COPYONLY)
endfunction()
