# Checks the includes of a target's files against the rules of cmake/modules.cmake.
#   cmake -DRULES=<target>.cmake -DSTAMP=<file> -P check_includes.cmake
# RULES sets TARGET, FILES, ALLOWED (bracketed headers; an entry ending in "/" is a folder),
# FOLDERS (the folders of src/), ANY_BRACKETED and SOURCE_DIR. STAMP is written when all hold.

cmake_minimum_required(VERSION 3.25)
include(${RULES})

# Whether `header` is one of ALLOWED or lies in one of its folders.
function(allowed_header header out)
  foreach(entry IN LISTS ALLOWED)
    string(LENGTH "${entry}" length)
    if(entry MATCHES "/$")
      string(SUBSTRING "${header}" 0 ${length} start)
      if(start STREQUAL entry)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(header STREQUAL entry)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(faults)
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)\\.\\.?(/|$)")
        list(APPEND faults "${shown}: \"${path}\" steps around the include roots; name the header as \"<folder>/<file>.h\"")
      elseif(NOT ANY_BRACKETED AND path MATCHES "^([^/]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST FOLDERS)
          list(APPEND faults "${shown}: \"${path}\" does not start with a folder of src/")
        endif()
      elseif(NOT ANY_BRACKETED)
        # A bare name is found beside the file, or else in the system's folders: only the first
        # is ours.
        get_filename_component(folder ${file} DIRECTORY)
        if(NOT EXISTS ${folder}/${path})
          list(APPEND faults "${shown}: \"${path}\" is not beside it; an outside header goes in <>")
        endif()
      endif()
    elseif(NOT ANY_BRACKETED AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(header "${CMAKE_MATCH_1}")
      # The C++ library's headers have neither an extension nor a folder.
      if(NOT header MATCHES "^[A-Za-z0-9_]+$")
        allowed_header("${header}" ok)
        if(NOT ok)
          list(APPEND faults "${shown}: <${header}> belongs to no library that ${TARGET} uses")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the module rules of ${TARGET}:\n  ${text}\n"
                      "(cmake/modules.cmake says which module may include what)")
endif()
file(TOUCH ${STAMP})
