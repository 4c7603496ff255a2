# Scripts the program carries, embedded at build time as raw strings: the bridge script and the
# page channel's scripts. Included from the top CMakeLists.txt, the file defines the functions below;
# run with `cmake -P` it writes one generated file from a template, with the script's text in
# @ORVANE_SCRIPT_SOURCE@ and its delimiter in @ORVANE_DELIMITER@:
#   cmake -DSOURCE=x.js -DSHOWN=src/x.js -DTEMPLATE=t.in -DOUTPUT=out [-DNAME=kX -DNAMESPACE=ns]
#         -P embed_script.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  set(ORVANE_DELIMITER "orvane_script")
  file(READ "${SOURCE}" ORVANE_SCRIPT_SOURCE)
  string(FIND "${ORVANE_SCRIPT_SOURCE}" ")${ORVANE_DELIMITER}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${SOURCE} contains the raw string's closing delimiter")
  endif()
  set(ORVANE_SCRIPT_FILE "${SHOWN}")
  set(ORVANE_SCRIPT_NAME "${NAME}")
  set(ORVANE_SCRIPT_NAMESPACE "${NAMESPACE}")
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  return()
endif()

set(ORVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

#   orvane_embed_script(SCRIPT file.js TEMPLATE template.in OUTPUT generated-file)
# Writes `generated-file` from the template whenever the script or the template changes.
function(orvane_embed_script)
  cmake_parse_arguments(E "" "SCRIPT;TEMPLATE;OUTPUT;NAME;NAMESPACE" "" ${ARGN})
  get_filename_component(script ${E_SCRIPT} ABSOLUTE)
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${script})
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${script} -DSHOWN=${shown} -DTEMPLATE=${E_TEMPLATE}
            -DOUTPUT=${E_OUTPUT} -DNAME=${E_NAME} -DNAMESPACE=${E_NAMESPACE} -P ${ORVANE_EMBED_SCRIPT}
    DEPENDS ${script} ${E_TEMPLATE} ${ORVANE_EMBED_SCRIPT}
    COMMENT "Embedding ${shown}"
    VERBATIM)
endfunction()

#   orvane_script_header(target SCRIPT file.js HEADER folder/name.h NAMESPACE ns NAME kName)
# The header "folder/name.h", seen by `target` alone, defining `ns::kName` as the script's text.
function(orvane_script_header target)
  cmake_parse_arguments(H "" "SCRIPT;HEADER;NAMESPACE;NAME" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/generated/scripts/${target})
  orvane_embed_script(SCRIPT ${H_SCRIPT} TEMPLATE ${CMAKE_SOURCE_DIR}/cmake/embedded_script.h.in
                      OUTPUT ${root}/${H_HEADER} NAME ${H_NAME} NAMESPACE ${H_NAMESPACE})
  target_sources(${target} PRIVATE ${root}/${H_HEADER})
  target_include_directories(${target} PRIVATE ${root})
endfunction()
