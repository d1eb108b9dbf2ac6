# Fails when an #include crosses the layers the wrong way:
# - the handlers (app, ui, playlist, playback, volume) include no Qt, libpulse, libmpg123 or other
#   library header (only the C++ standard library's), no header under a platform "internal" folder,
#   and nothing of app/ unless they are app/ themselves;
# - the platform's public headers (those outside "internal" folders) hold to the same rules as the
#   handlers, which include them;
# - the platform includes no handler header, and each of its folders includes only folders listed
#   before it in platform_order, so that no two of them include each other.
# Every file of those folders is read, and each include is followed to the file it names in the
# tree (beside the including file, or from the top, "../" resolved), so that a relative spelling
# is held to the same rules.
# Usage: cmake -DSOURCE_DIR=<top> [-DSTAMP=<file>] -P check_layers.cmake
set(handler_folders app ui playlist playback volume)
# The platform's folders from the bottom up; "." is platform/ itself.
set(platform_order . memory files pulse mixer status_notifier toolkit audio desktop)
string(REPLACE ";" " < " order_text "${platform_order}")

set(faults "")
macro(fault file line message)
  string(APPEND faults "${file}: #include ${line}: ${message}\n")
endmacro()

function(includes_of file out)
  file(STRINGS "${file}" lines ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" included "${line}")
    list(APPEND result "${included}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Where an include leads in this tree, as the compiler finds it: a quoted name beside the including
# file first, then from the top; a name that starts with one of the tree's folders from the top.
# The path comes normalised ("a/../b" is "b"); empty for a library's header.
function(resolve source line out)
  string(REGEX REPLACE "^[<\"]([^>\"]*)[>\"]$" "\\1" name "${line}")
  get_filename_component(folder "${source}" DIRECTORY)
  set(path "")
  if(line MATCHES "^\"" AND (EXISTS "${SOURCE_DIR}/${folder}/${name}" OR name MATCHES "^\\.\\./"))
    set(path "${folder}/${name}")
  elseif(name MATCHES "^(platform|app|ui|playlist|playback|volume|tests|bench|third_party)/" OR
         (line MATCHES "^\"" AND EXISTS "${SOURCE_DIR}/${name}"))
    set(path "${name}")
  endif()
  if(path)
    cmake_path(SET path NORMALIZE "${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The platform folder a path lies in ("." for platform/ itself), or "" outside the platform.
function(platform_folder path out)
  set(folder "")
  if(path MATCHES "^platform/([^/]+)/")
    set(folder "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^platform/[^/]+$")
    set(folder ".")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# What the handlers and the platform's public headers may not include: a library's header, other
# than the C++ standard library's, or a platform-internal one.
function(check_public_include source line path)
  if(NOT path)
    string(REGEX REPLACE "^[<\"]([^>\"]*)[>\"]$" "\\1" name "${line}")
    # The standard library's headers have no folder, no ".h" and no capital first letter.
    if(line MATCHES "^\"" OR name MATCHES "/" OR name MATCHES "\\.h$" OR name MATCHES "^[A-Z]")
      fault("${source}" "${line}" "a library's header, for the platform's sources and internal headers only")
    endif()
  elseif(path MATCHES "^platform/(.*/)?internal/")
    fault("${source}" "${line}" "a platform-internal header")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS handler_folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*")
  foreach(source IN LISTS sources)
    includes_of("${SOURCE_DIR}/${source}" included)
    foreach(line IN LISTS included)
      resolve("${source}" "${line}" path)
      check_public_include("${source}" "${line}" "${path}")
      if(NOT path OR path MATCHES "^platform/")
      elseif(path MATCHES "^app/" AND NOT folder STREQUAL "app")
        fault("${source}" "${line}" "only app/ includes app/")
      elseif(NOT path MATCHES "^(app|ui|playlist|playback|volume)/")
        fault("${source}" "${line}" "neither a handler header nor a platform header")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/platform/*")
foreach(source IN LISTS sources)
  platform_folder("${source}" from)
  list(FIND platform_order "${from}" from_rank)
  if(from_rank EQUAL -1)
    string(APPEND faults "${source}: platform/${from} is not in the platform's folder order\n")
    continue()
  endif()
  includes_of("${SOURCE_DIR}/${source}" included)
  foreach(line IN LISTS included)
    resolve("${source}" "${line}" path)
    if(source MATCHES "\\.h$" AND NOT source MATCHES "/internal/")
      check_public_include("${source}" "${line}" "${path}")
    endif()
    if(NOT path)
      continue()
    endif()
    platform_folder("${path}" to)
    if(to STREQUAL "")
      fault("${source}" "${line}" "the platform includes only the platform's headers")
      continue()
    endif()
    list(FIND platform_order "${to}" to_rank)
    if(NOT to STREQUAL from AND (to_rank EQUAL -1 OR to_rank GREATER from_rank))
      fault("${source}" "${line}" "platform/${from} may include only the platform folders below it (${order_text})")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross the layers:\n${faults}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
