# Modules and their layers.
#
# One folder of src/ is one module and one library. Layers, top to bottom; a module links, and so
# may include, only modules below it (never one beside or above it):
#
#   app                                     the process entry (the executable)
#   bridge                                  the commands pages call, the bridge script
#   connectivity                            the watcher and the offline switch (on main's state)
#   main                                    configuration, settings, setup, windows, navigation,
#                                           grants, the application state
#   update      offline      printing       release manifest and updater; sealed store; printing
#   net                                     the HTTP client
#   shell (neutral)                         os (neutral)
#   base                                    small pure pieces, the product's names and version
#
# The platform modules shell/gtk (WebKitGTK) and os/linux (Linux) implement what shell and os
# declare. Only the programs link them: the process entry, and the test programs and tools that
# stand in for it. Feature code (main, bridge, printing, offline, connectivity, update) never
# sees GTK, WebKit, CUPS, GIO or a POSIX header.
#
# Every module gets an include root of its own in the build folder, holding only its headers
# (as "<folder>/<file>.h"). A target sees the roots of the modules it links, so an include
# against the layers does not build. Main starts what lives above it through callbacks it is
# handed (the bridge script, the background threads).
#
# An outside library belongs to the one module that uses it (orvane_outside_library names its
# headers; a module takes it with USES, linked PRIVATE). Before a module compiles, its includes
# are checked (cmake/check_includes.cmake): no include steps out of its folder with "..", a
# quoted include names a folder of src/ or a file beside the includer, and a bracketed one is either the C++ library's or a
# header of a library the module uses, or that a module below it EXPOSES in its own headers.
# Adding a module is one line in src/CMakeLists.txt, naming what it stands on:
#   orvane_module(orvane_net DIRS net LIBS orvane_base USES curl)

set(ORVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

#   orvane_outside_library(name [TARGET imported-target] HEADERS header-or-folder/ …)
# A library from outside; a HEADERS entry ending in "/" stands for every header below it. A
# library without TARGET is a set of system headers (the platform's own interface).
function(orvane_outside_library name)
  cmake_parse_arguments(L "" "TARGET" "HEADERS" ${ARGN})
  set_property(GLOBAL PROPERTY ORVANE_LIBRARY_${name}_TARGET "${L_TARGET}")
  set_property(GLOBAL PROPERTY ORVANE_LIBRARY_${name}_HEADERS "${L_HEADERS}")
  set_property(GLOBAL PROPERTY ORVANE_LIBRARY_${name}_DECLARED TRUE)
endfunction()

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

#   orvane_check_includes(target FILES file… [HEADERS allowed…] [ANY_BRACKETED])
# Checks the includes of `files` before `target` builds (see the top of this file). With
# ANY_BRACKETED only the rule against ".." applies (tests and tools, which are programs).
function(orvane_check_includes target)
  cmake_parse_arguments(C "ANY_BRACKETED" "" "FILES;HEADERS" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  set(folders)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${entry})
      list(APPEND folders ${entry})
    endif()
  endforeach()
  set(rules ${CMAKE_BINARY_DIR}/include-rules/${target}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/include-rules/${target}.checked)
  file(CONFIGURE OUTPUT ${rules} CONTENT
"set(TARGET [[${target}]])
set(FILES [[${C_FILES}]])
set(ALLOWED [[${C_HEADERS}]])
set(FOLDERS [[${folders}]])
set(ANY_BRACKETED ${C_ANY_BRACKETED})
set(SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${C_FILES} ${rules} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

#   orvane_module(name DIRS dir [more…] [SOURCES generated.cpp…] [LIBS module…]
#                 [USES library…] [EXPOSES library…] [OBJECT])
# Every .cpp directly inside the DIRS is a source. LIBS are the modules below it; USES the
# outside libraries only its sources include, EXPOSES those its headers include too (so the
# modules above it may include them). OBJECT makes a platform module whose objects go whole
# into each program that links it.
function(orvane_module name)
  cmake_parse_arguments(M "OBJECT" "" "DIRS;SOURCES;LIBS;USES;EXPOSES" ${ARGN})
  set(sources ${M_SOURCES})
  set(files)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    list(APPEND sources ${found})
    list(APPEND files ${found} ${headers})
  endforeach()
  orvane_include_root(${name} ${M_DIRS})

  # What this module's files may include in brackets: its own libraries' headers and what the
  # modules below it expose.
  set(allowed)
  set(exposed)
  foreach(module IN LISTS M_LIBS)
    if(NOT module MATCHES "^orvane_")
      message(FATAL_ERROR "${name}: ${module} is not a module; outside libraries go to USES")
    endif()
    get_target_property(below ${module} ORVANE_EXPOSED_HEADERS)
    if(below)
      list(APPEND exposed ${below})
    endif()
  endforeach()
  set(private_targets)
  set(public_targets)
  foreach(kind IN ITEMS USES EXPOSES)
    foreach(library IN LISTS M_${kind})
      get_property(declared GLOBAL PROPERTY ORVANE_LIBRARY_${library}_DECLARED)
      if(NOT declared)
        message(FATAL_ERROR "${name}: no outside library ${library} is declared")
      endif()
      get_property(owner GLOBAL PROPERTY ORVANE_LIBRARY_${library}_OWNER)
      if(owner)
        message(FATAL_ERROR "${name}: ${library} already belongs to ${owner}; an outside "
                            "library belongs to one module, which the others call")
      endif()
      set_property(GLOBAL PROPERTY ORVANE_LIBRARY_${library}_OWNER ${name})
      get_property(target GLOBAL PROPERTY ORVANE_LIBRARY_${library}_TARGET)
      get_property(headers GLOBAL PROPERTY ORVANE_LIBRARY_${library}_HEADERS)
      list(APPEND allowed ${headers})
      if(kind STREQUAL "EXPOSES")
        list(APPEND exposed ${headers})
        list(APPEND public_targets ${target})
      else()
        list(APPEND private_targets ${target})
      endif()
    endforeach()
  endforeach()
  list(APPEND allowed ${exposed})
  list(REMOVE_DUPLICATES allowed)
  list(REMOVE_DUPLICATES exposed)

  if(sources)
    if(M_OBJECT)
      add_library(${name} OBJECT ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name} PUBLIC ${ORVANE_INCLUDE_ROOTS}/${name})
    target_link_libraries(${name} PUBLIC ${M_LIBS} ${public_targets} PRIVATE ${private_targets})
  else()
    if(private_targets)
      message(FATAL_ERROR "${name}: a module of headers only has no sources to use ${M_USES} in")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ORVANE_INCLUDE_ROOTS}/${name})
    target_link_libraries(${name} INTERFACE ${M_LIBS} ${public_targets})
  endif()
  set_target_properties(${name} PROPERTIES ORVANE_EXPOSED_HEADERS "${exposed}")
  orvane_check_includes(${name} FILES ${files} HEADERS ${allowed})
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

# The program itself, checking installers with the key library `key`: the process entry put
# together with the platform modules.
function(orvane_program name key)
  add_executable(${name})
  target_link_libraries(${name} PRIVATE orvane_app orvane_shell_gtk orvane_os_linux ${key})
endfunction()
