# The page's generated files, run by cmake/web.cmake as `cmake -P` scripts
# (and by the page's tests, for a new build's worker):
#   -DMODE=look -DVERT=F -DFRAG=F -DOUT=F
#       morvademo-look.js: the window's shader text (src/platform/look/) as
#       two strings for the page's WebGL, so both compile the same body
#   -DMODE=chapters -DPROGRAM=F -DDATA=DIR -DWORK=DIR -DOUT=F
#       morvademo-chapters.json: the demo's length and each scene's first
#       displayed frame, from the native program's own jumps (--start SCENE)
#       and frame logs
#   -DMODE=worker -DDIR=DIR -DTEMPLATE=F
#       DIR/morvademo-sw.js: the service worker, its cache named by the
#       sha256 of every file it caches (names and contents), so that any
#       change to the page makes a new cache that replaces the old one
cmake_minimum_required(VERSION 3.25)

function(js_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "'" "\\'" text "${text}")
  string(REPLACE "\n" "\\n' +\n  '" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "look")
  file(READ "${VERT}" vert)
  file(READ "${FRAG}" frag)
  js_string(vert "${vert}")
  js_string(frag "${frag}")
  file(WRITE "${OUT}.tmp"
    "// Made at build time from src/platform/look/ (cmake/web-page.cmake): the\n"
    "// window's own shader text, for the page's WebGL.\n"
    "export const lookVertex =\n  ${vert};\n"
    "export const lookFragment =\n  ${frag};\n")
  file(RENAME "${OUT}.tmp" "${OUT}")

elseif(MODE STREQUAL "chapters")
  file(MAKE_DIRECTORY "${WORK}")
  execute_process(COMMAND "${PROGRAM}" --seed 1 --data "${DATA}" --frame-log "${WORK}/whole.log"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM}: the whole run failed (${failed})")
  endif()
  file(STRINGS "${WORK}/whole.log" lines)
  list(LENGTH lines count)
  # The last line is the screen as the program leaves it, after the last
  # displayed frame.
  math(EXPR frames "${count} - 1")
  set(entries)
  foreach(step title wobble tunnel1 mask tunnel2 torus light closing)
    execute_process(COMMAND "${PROGRAM}" --seed 1 --data "${DATA}" --start ${step}
                            --frame-log "${WORK}/${step}.log"
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE failed)
    file(STRINGS "${WORK}/${step}.log" first LIMIT_COUNT 1)
    if(failed OR NOT first MATCHES "^([0-9]+) ")
      message(FATAL_ERROR "${PROGRAM}: the jump to ${step} failed (${failed})")
    endif()
    list(APPEND entries "{\"step\": \"${step}\", \"frame\": ${CMAKE_MATCH_1}}")
  endforeach()
  list(JOIN entries ",\n  " entries)
  file(WRITE "${OUT}.tmp" "{\"frames\": ${frames}, \"chapters\": [\n  ${entries}\n]}\n")
  file(RENAME "${OUT}.tmp" "${OUT}")

elseif(MODE STREQUAL "worker")
  file(GLOB files RELATIVE "${DIR}" "${DIR}/*")
  list(REMOVE_ITEM files morvademo-sw.js)
  list(FILTER files EXCLUDE REGEX "(^\\.|\\.tmp$)")
  list(SORT files)
  set(summary "")
  set(names "")
  foreach(name ${files})
    if(IS_DIRECTORY "${DIR}/${name}")
      continue()
    endif()
    file(SHA256 "${DIR}/${name}" hash)
    string(APPEND summary "${name} ${hash}\n")
    string(APPEND names "  '${name}',\n")
  endforeach()
  string(SHA256 version "${summary}")
  string(SUBSTRING "${version}" 0 12 version)
  set(MORVADEMO_CACHE "morvademo-${version}")
  set(MORVADEMO_FILES "${names}")
  configure_file("${TEMPLATE}" "${DIR}/morvademo-sw.js.tmp" @ONLY)
  file(RENAME "${DIR}/morvademo-sw.js.tmp" "${DIR}/morvademo-sw.js")

else()
  message(FATAL_ERROR "web-page.cmake: MODE is look, chapters or worker")
endif()
