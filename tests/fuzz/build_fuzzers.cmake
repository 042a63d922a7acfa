# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds the fuzzers with clang in BUILD_DIR, from the project in SOURCE_DIR
# (tests/fuzz/clang). A build left from an earlier run is brought up to date.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CLANGXX} RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the fuzzers' build could not be configured")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the fuzzers did not build")
endif()
