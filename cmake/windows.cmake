# The Windows program, cross-built on Debian (the mingw preset, with
# cmake/mingw-w64.cmake): SDL2, libopenmpt and libspng come from DEMO_DEPS_PREFIX,
# where tools/windows.sh built them; the data files and the generated font
# come from the native build in DEMO_HOST_BUILD, since the content tools
# are programs of the build machine.
if(NOT DEMO_DEPS_PREFIX OR NOT DEMO_HOST_BUILD)
  message(FATAL_ERROR "The Windows build needs DEMO_DEPS_PREFIX and DEMO_HOST_BUILD: use tools/windows.sh")
endif()
if(NOT EXISTS "${DEMO_HOST_BUILD}/data/tamrisko.s3m")
  message(FATAL_ERROR "No data in ${DEMO_HOST_BUILD}/data: build the native release first (tools/windows.sh does)")
endif()

# The OS calls, one file per job: the console, files and paths, other
# programs, the user's folders.
set(DEMO_OS_SOURCE src/platform/os_windows.cpp src/platform/os_windows_files.cpp
                   src/platform/os_windows_processes.cpp src/platform/os_windows_folders.cpp)
# One self-contained program: zlib linked in too.
set(ZLIB_USE_STATIC_LIBS ON)
# None built in: the build machine's directory means nothing on Windows;
# the program looks beside itself.
set(DEMO_DATA_DIR "")
set(DEMO_GENERATED_DIR "${DEMO_HOST_BUILD}/generated")

# The targets the native build gets from pkg-config, under the same names.
find_package(SDL2 CONFIG REQUIRED)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
# The program has its own main(); SDL's is not wanted.
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)

find_library(OPENMPT_LIBRARY openmpt REQUIRED)
find_path(OPENMPT_INCLUDE_DIR libopenmpt/libopenmpt.h REQUIRED)
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_link_libraries(PkgConfig::OPENMPT INTERFACE ${OPENMPT_LIBRARY} ole32 rpcrt4)
target_include_directories(PkgConfig::OPENMPT INTERFACE ${OPENMPT_INCLUDE_DIR})

# libspng, the PNG writer, linked in as the one C file it is.
find_library(SPNG_LIBRARY NAMES libspng.a spng REQUIRED)
find_path(SPNG_INCLUDE_DIR spng.h REQUIRED)
add_library(PkgConfig::SPNG INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SPNG INTERFACE ${SPNG_LIBRARY})
target_include_directories(PkgConfig::SPNG INTERFACE ${SPNG_INCLUDE_DIR})
target_compile_definitions(PkgConfig::SPNG INTERFACE SPNG_STATIC)

# morvademo.exe is a window program, so a double-click opens no console; it
# writes to the console it was started from. morvademo.com beside it is its
# console form: a console finds it first for "morvademo", and it waits for
# the run and passes on the exit code, as a console program does.
# Each carries the icon (drawn by the native build, cmake/icons.cmake), its
# version details with the publisher (dist/identity.cmake) and the manifest
# in cmake/windows/program.manifest.
include(dist/identity.cmake)
set(DEMO_ICON ${DEMO_HOST_BUILD}/dist/morvademo.ico)
if(NOT EXISTS "${DEMO_ICON}")
  message(FATAL_ERROR "No icon in ${DEMO_ICON}: build the native release first (tools/windows.sh does)")
endif()
# The installer takes the same names (tools/windows.sh passes this file).
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/identity.nsh.in ${CMAKE_BINARY_DIR}/identity.nsh @ONLY)
enable_language(RC)
function(demo_windows_resources target file_name description)
  set(DEMO_FILE_NAME ${file_name})
  set(DEMO_FILE_DESCRIPTION ${description})
  set(DEMO_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/windows/program.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/program.rc.in ${CMAKE_BINARY_DIR}/${file_name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${file_name}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${file_name}.rc PROPERTIES
    OBJECT_DEPENDS "${DEMO_MANIFEST};${DEMO_ICON}")
  target_link_options(${target} PRIVATE -s)
endfunction()

function(demo_windows_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  demo_windows_resources(${target} ${target}.exe "${target}, a 1990s PC demo rebuilt")
  add_executable(${target}_console src/platform/os_windows_console.cpp)
  set_target_properties(${target}_console PROPERTIES OUTPUT_NAME ${target} SUFFIX .com)
  demo_windows_resources(${target}_console ${target}.com "${target} on the console it is started from")
  add_dependencies(${target} ${target}_console)
endfunction()
