# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging directory, as a package build would, and checks that every file a
# user needs is there: the program, its manual page, the instructions (outside the documentation,
# which some systems leave out), the README with its pictures, the changelog, and a desktop entry with
# its icon and the program's AppStream data that a desktop can use.
#   cmake -DBUILD=... -DSTAGE=... -DBINDIR=... -DDATADIR=... -DPROGRAM=... -P check_install.cmake
# BINDIR and DATADIR are the build's, below the prefix; PROGRAM is where the build puts the program.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path ${BINDIR}/stavorix share/man/man6/stavorix.6 ${DATADIR}/INSTRUCT.DOC share/doc/stavorix/README.md
             share/doc/stavorix/CHANGELOG.md share/applications/stavorix.desktop
             share/icons/hicolor/scalable/apps/stavorix.svg share/icons/hicolor/48x48/apps/stavorix.png
             share/metainfo/example.stavorix.stavorix.metainfo.xml)
  if(NOT EXISTS ${STAGE}/usr/local/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# Every picture the README links to is beside it.
file(STRINGS ${STAGE}/usr/local/share/doc/stavorix/README.md links REGEX "!\\[")
foreach(line IN LISTS links)
  string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]*\\)" pictures "${line}")
  foreach(picture IN LISTS pictures)
    string(REGEX REPLACE ".*\\(([^)]*)\\)" "\\1" target "${picture}")
    if(NOT EXISTS ${STAGE}/usr/local/share/doc/stavorix/${target})
      message(FATAL_ERROR "the installed README links to ${target}, which is not installed beside it")
    endif()
  endforeach()
endforeach()
file(READ ${STAGE}/usr/local/${DATADIR}/INSTRUCT.DOC instructions HEX)
if(NOT instructions MATCHES "0d0a")
  message(FATAL_ERROR "INSTRUCT.DOC lost its CR LF line ends")
endif()
set(entry ${STAGE}/usr/local/share/applications/stavorix.desktop)
file(READ ${entry} text)
# Semicolons would split the text as a CMake list.
string(REPLACE ";" "," text "${text}")
function(expect_line line)
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line ${line}:\n${text}")
  endif()
endfunction()
expect_line("Exec=${PROGRAM}")
expect_line("Terminal=true")
expect_line("Icon=stavorix")
expect_line("Categories=Education,Music,")
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT valid EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${said}")
  endif()
endif()
file(REMOVE_RECURSE ${STAGE})
