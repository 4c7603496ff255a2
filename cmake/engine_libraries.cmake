# Libraries of the web engine that the program and the engine's processes load before all others.
#
# Debian's engine links speech voices; the data of one of them binds some 31,000 symbols to the
# voice itself, and the dynamic loader looks each one up through every library loaded before it
# (60 to 70 of them). That is about 30 ms of every start of the program, and again of each
# engine process. Loaded first, each of those lookups ends at the first library it tries.
#
# Only a library the engine really links is taken: built against another build of the engine,
# the list comes out empty and nothing changes. ORVANE_ENGINE_FIRST_PATHS holds the files found.
set(ORVANE_ENGINE_FIRST_LIBRARIES "libflite_cmu_time_awb.so.1" CACHE STRING
    "File names of libraries the web engine links that are to be loaded first")

set(ORVANE_ENGINE_FIRST_PATHS "")
if(NOT ORVANE_UNIT_ONLY AND NOT ORVANE_SANITIZE AND ORVANE_ENGINE_FIRST_LIBRARIES)
  # The sanitizer runtime must come first itself; its builds keep the usual order.
  set(engine_library ${WEBKIT_LINK_LIBRARIES})
  list(FILTER engine_library INCLUDE REGEX "/libwebkit2gtk-[^/]*$")
  if(engine_library)
    execute_process(COMMAND ldd ${engine_library} OUTPUT_VARIABLE engine_links
                    ERROR_QUIET RESULT_VARIABLE status)
    foreach(name IN LISTS ORVANE_ENGINE_FIRST_LIBRARIES)
      string(REPLACE "." "\\." pattern "${name}")
      if(status EQUAL 0 AND engine_links MATCHES "[\t ]${pattern} => (/[^ \n]+)")
        list(APPEND ORVANE_ENGINE_FIRST_PATHS "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  message(STATUS "Engine libraries loaded first: ${ORVANE_ENGINE_FIRST_PATHS}")
endif()

# Links `target` to the libraries above ahead of every other, so that they come first in its
# lookup order.
function(orvane_load_engine_libraries_first target)
  if(NOT ORVANE_ENGINE_FIRST_PATHS)
    return()
  endif()
  target_link_options(${target} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed"
                      ${ORVANE_ENGINE_FIRST_PATHS} "LINKER:--pop-state")
endfunction()

# Mesa's software GL driver, which the web process's EGL opens on a machine without a graphics
# processor; the program's part there opens it first (shell/gtk/web_process/page_channel.cpp).
# Empty where Mesa is not installed as it is here.
set(ORVANE_SOFTWARE_GL_DRIVER "")
pkg_get_variable(egl_libdir egl libdir)
if(egl_libdir AND EXISTS "${egl_libdir}/dri/swrast_dri.so")
  set(ORVANE_SOFTWARE_GL_DRIVER "${egl_libdir}/dri/swrast_dri.so")
endif()
message(STATUS "Software GL driver: ${ORVANE_SOFTWARE_GL_DRIVER}")
