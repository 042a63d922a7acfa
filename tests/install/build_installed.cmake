# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program in a tree of its own with the install prefix PREFIX and installs it there, as the
# package is built: the program then has PREFIX built in, finds its instructions in
# PREFIX/share/games/stavorix from any directory, and keeps the score files in the user's data home.
#   cmake -DSOURCE=... -DWORK=... -DPREFIX=... -DGENERATOR=... -DBUILD_TYPE=... -DCXX=... -DSANITIZE=...
#         -P build_installed.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed:\n${output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_INSTALL_PREFIX=${PREFIX} -DSTAVORIX_SANITIZE=${SANITIZE}
    -DSTAVORIX_TESTS=OFF -DSTAVORIX_BENCH=OFF -DSTAVORIX_DATA_HOME=ON)
run(${CMAKE_COMMAND} --build ${WORK} --target stavorix)
file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${WORK})
foreach(path bin/stavorix share/games/stavorix/INSTRUCT.DOC)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${PREFIX}/${path}")
  endif()
endforeach()
