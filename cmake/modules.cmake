# Modules and their layers.
#
# One folder of src/ is one module and one static library. Layers, top to bottom; a module links,
# and so may include, only modules below it (never one beside or above it):
#
#   app                                     the process entry (the executable)
#   bridge                                  the commands pages call, the bridge script
#   connectivity                            the watcher and the offline switch (on main's state)
#   main                                    configuration, settings, setup, windows, navigation,
#                                           grants, the application state
#   update      offline      printing       release manifest and updater; sealed store; printing
#   net                                     the HTTP client
#   shell (neutral; shell/gtk: WebKitGTK)   os (neutral; os/linux: Linux)
#   base                                    small pure pieces, the product's names and version
#
# Feature code (main, bridge, printing, offline, connectivity, update) never sees GTK, WebKit,
# CUPS or libsecret; only shell/gtk and os/linux do.
#
# Every module gets an include root of its own in the build folder, holding only its headers
# (as "<folder>/<file>.h"). A target sees the roots of the modules it links, so an include
# against the layers does not build. Main starts what lives above it through callbacks it is
# handed (the bridge script, the background threads). Adding a module is one line in
# src/CMakeLists.txt, naming what it stands on:
#   orvane_module(orvane_connectivity DIRS connectivity LIBS orvane_main orvane_offline …)

set(ORVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# An include root named `name` with the headers `dir/*.h` of each of `dirs` (no subfolders).
function(orvane_include_root name)
  set(root ${ORVANE_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(dir IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    file(MAKE_DIRECTORY ${root}/${dir})
    foreach(header IN LISTS headers)
      get_filename_component(file ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${dir}/${file} SYMBOLIC COPY_ON_ERROR)
    endforeach()
  endforeach()
endfunction()

#   orvane_module(name DIRS dir [more…] [SOURCES generated.cpp…] LIBS lib…)
# Every .cpp directly inside the DIRS is a source; LIBS are the modules below it and libraries.
function(orvane_module name)
  cmake_parse_arguments(M "" "" "DIRS;SOURCES;LIBS" ${ARGN})
  set(sources ${M_SOURCES})
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  orvane_include_root(${name} ${M_DIRS})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ORVANE_INCLUDE_ROOTS}/${name})
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ORVANE_INCLUDE_ROOTS}/${name})
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  endif()
endfunction()

# One GoogleTest program a folder of tests/unit; the folders follow src/.
function(orvane_unit_tests name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} orvane_test_release_key GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
  target_compile_definitions(${name} PRIVATE ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# An object library defining update::release_public_key() as `key` (standard base64 of 32 bytes).
# Every program that contains the updater links exactly one of these.
function(orvane_release_key name key)
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+=$")
    message(FATAL_ERROR "${name}: \"${key}\" is not the standard base64 of a 32-byte key")
  endif()
  set(ORVANE_KEY "${key}")
  configure_file(${CMAKE_SOURCE_DIR}/src/update/release_key.cpp.in
                 ${CMAKE_BINARY_DIR}/generated/${name}.cpp @ONLY)
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  target_include_directories(${name} PRIVATE ${ORVANE_INCLUDE_ROOTS}/orvane_update)
endfunction()

# The program itself, checking installers with the key library `key`.
function(orvane_program name key)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${CMAKE_SOURCE_DIR}/src/app/run.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE orvane_bridge orvane_shell_gtk ${key})
endfunction()
