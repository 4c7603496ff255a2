# The bridge script, embedded at build time (cmake/embed_script.cmake) into a library of its own,
# so that test hosts can run the script without the commands.
set(orvane_bridge_source ${CMAKE_CURRENT_BINARY_DIR}/bridge_script.cpp)
orvane_embed_script(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/bridge.js
                    TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp.in
                    OUTPUT ${orvane_bridge_source})

add_library(orvane_bridge_script STATIC ${orvane_bridge_source})
file(MAKE_DIRECTORY ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script/bridge)
file(CREATE_LINK ${CMAKE_CURRENT_LIST_DIR}/bridge_script.h
     ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script/bridge/bridge_script.h SYMBOLIC COPY_ON_ERROR)
target_include_directories(orvane_bridge_script PUBLIC ${ORVANE_INCLUDE_ROOTS}/orvane_bridge_script)
target_link_libraries(orvane_bridge_script PRIVATE orvane_base)
