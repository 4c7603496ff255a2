# The local pages and the window icon, embedded at build time into the main module. The generated
# source lives in the build folder only and is regenerated whenever a page, the icon or the tool
# changes.

add_executable(orvane_embed_pages ${CMAKE_SOURCE_DIR}/tools/embed_pages.cpp)
target_link_libraries(orvane_embed_pages PRIVATE PkgConfig::BROTLI)

# Every page, style sheet, script and image of the folder; a page's modules name what they import.
file(GLOB orvane_page_files CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/giao-dien/*.html ${CMAKE_SOURCE_DIR}/giao-dien/*.css
  ${CMAKE_SOURCE_DIR}/giao-dien/*.js ${CMAKE_SOURCE_DIR}/giao-dien/*.png)
set(orvane_window_icon ${CMAKE_SOURCE_DIR}/icons/128x128.png)
set(orvane_pages_source ${CMAKE_CURRENT_BINARY_DIR}/embedded_pages.cpp)

add_custom_command(
  OUTPUT ${orvane_pages_source}
  COMMAND orvane_embed_pages ${orvane_pages_source} ${orvane_window_icon} ${orvane_page_files}
  DEPENDS orvane_embed_pages ${orvane_window_icon} ${orvane_page_files}
  COMMENT "Embedding the local pages"
  VERBATIM)

