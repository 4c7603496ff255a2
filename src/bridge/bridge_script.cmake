# The bridge script, embedded at build time as a raw string. Included from src/CMakeLists.txt, the
# file defines the library; run with `cmake -P` it writes the generated source.
#   cmake -DSOURCE=bridge.js -DTEMPLATE=bridge_script.cpp.in -DOUTPUT=out.cpp -P bridge_script.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  set(ORVANE_DELIMITER "orvane_bridge")
  file(READ "${SOURCE}" ORVANE_BRIDGE_SOURCE)
  string(FIND "${ORVANE_BRIDGE_SOURCE}" ")${ORVANE_DELIMITER}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${SOURCE} contains the raw string's closing delimiter")
  endif()
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  return()
endif()

set(orvane_bridge_js ${CMAKE_CURRENT_LIST_DIR}/bridge.js)
set(orvane_bridge_template ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp.in)
set(orvane_bridge_source ${CMAKE_CURRENT_BINARY_DIR}/bridge_script.cpp)

add_custom_command(
  OUTPUT ${orvane_bridge_source}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${orvane_bridge_js} -DTEMPLATE=${orvane_bridge_template}
          -DOUTPUT=${orvane_bridge_source} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${orvane_bridge_js} ${orvane_bridge_template} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the bridge script"
  VERBATIM)

# A library of its own, so that test hosts can run the script without the commands.
add_library(orvane_bridge_script STATIC ${orvane_bridge_source})
file(MAKE_DIRECTORY ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script/bridge)
file(CREATE_LINK ${CMAKE_CURRENT_LIST_DIR}/bridge_script.h
     ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script/bridge/bridge_script.h SYMBOLIC COPY_ON_ERROR)
target_include_directories(orvane_bridge_script PUBLIC ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script)
target_link_libraries(orvane_bridge_script PRIVATE orvane_base)
