# Installs the build into a staging directory, as a package build would, and checks that every file a
# user needs is there: the program, its manual page, the instructions and the README.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/stavorix share/man/man6/stavorix.6 share/doc/stavorix/INSTRUCT.DOC share/doc/stavorix/README.md)
  if(NOT EXISTS ${STAGE}/usr/local/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ ${STAGE}/usr/local/share/doc/stavorix/INSTRUCT.DOC instructions HEX)
if(NOT instructions MATCHES "0d0a")
  message(FATAL_ERROR "INSTRUCT.DOC lost its CR LF line ends")
endif()
file(REMOVE_RECURSE ${STAGE})
