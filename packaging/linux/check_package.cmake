# Builds the Debian package as a packager would and checks what it says about itself and that it
# carries the program, its web process part and the desktop entry.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${errors}")
endif()
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "wanted one package, found: ${packages}")
endif()

foreach(field_and_value IN ITEMS "Package=${NAME}" "Version=${VERSION}" "Maintainer=${AUTHOR}"
                                 "Description=${DESCRIPTION}")
  string(FIND "${field_and_value}" "=" at)
  string(SUBSTRING "${field_and_value}" 0 ${at} field)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${field_and_value}" ${at} -1 wanted)
  execute_process(COMMAND dpkg-deb -f ${packages} ${field} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT found STREQUAL wanted)
    message(SEND_ERROR "${field} is \"${found}\", wanted \"${wanted}\"")
  endif()
endforeach()

# Installing the package installs the web engine and what the program links besides it, and the
# receipts' font.
execute_process(COMMAND dpkg-deb -f ${packages} Depends OUTPUT_VARIABLE depends)
foreach(package IN ITEMS libwebkit2gtk-4.1-0 libcurl4 libcups2 libsodium23 fonts-dejavu-core)
  string(REGEX MATCH "(^|, )${package}( |,|$)" found "${depends}")
  if(NOT found)
    message(SEND_ERROR "Depends lacks ${package}: ${depends}")
  endif()
endforeach()
# The engine's own libraries come with the engine: a speech voice it links is none of the
# program's.
if(depends MATCHES "(^|, )libflite")
  message(SEND_ERROR "Depends names a speech voice of the engine's: ${depends}")
endif()

execute_process(COMMAND dpkg-deb -c ${packages} OUTPUT_VARIABLE contents)
foreach(file IN ITEMS "/bin/orvane\n" "/orvane-web-process.so\n"
                      "/share/applications/com.kelvaro.orvane.desktop.desktop\n")
  string(FIND "${contents}" "${file}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "the package lacks ${file}")
  endif()
endforeach()
