# The local pages and the window icon, embedded at build time into the main module. The generated
# source lives in the build folder only and is regenerated whenever a page, the icon or the tool
# changes.

add_executable(orvane_embed_pages ${CMAKE_SOURCE_DIR}/tools/embed_pages.cpp)
target_link_libraries(orvane_embed_pages PRIVATE PkgConfig::BROTLI)

set(orvane_page_files
  ${CMAKE_SOURCE_DIR}/giao-dien/index.html
  ${CMAKE_SOURCE_DIR}/giao-dien/mat-mang.html
  ${CMAKE_SOURCE_DIR}/giao-dien/mat-mang.css
  ${CMAKE_SOURCE_DIR}/giao-dien/shared.css
  ${CMAKE_SOURCE_DIR}/giao-dien/shared.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-core.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-entry-logic.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-receipt-logic.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-lists-logic.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-page.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-entry.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-receipt.js
  ${CMAKE_SOURCE_DIR}/giao-dien/offline-lists.js
  ${CMAKE_SOURCE_DIR}/giao-dien/mat-mang.js
  ${CMAKE_SOURCE_DIR}/giao-dien/logo.png)
set(orvane_window_icon ${CMAKE_SOURCE_DIR}/icons/128x128.png)
set(orvane_pages_source ${CMAKE_CURRENT_BINARY_DIR}/embedded_pages.cpp)

add_custom_command(
  OUTPUT ${orvane_pages_source}
  COMMAND orvane_embed_pages ${orvane_pages_source} ${orvane_window_icon} ${orvane_page_files}
  DEPENDS orvane_embed_pages ${orvane_window_icon} ${orvane_page_files}
  COMMENT "Embedding the local pages"
  VERBATIM)

