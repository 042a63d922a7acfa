# Builds one fuzzer with clang and libFuzzer, then runs it for SECONDS seconds from its committed
# corpus. NAME names the fuzzer, MAIN is its entry file in tests/fuzz, SOURCES the program's files it
# takes (paths from the source root, separated by commas), CORPUS its corpus directory in tests/fuzz.
# New inputs go to a scratch directory; a crash leaves its input in WORK_DIR.
string(REPLACE "," ";" program_sources "${SOURCES}")
list(TRANSFORM program_sources PREPEND ${SOURCE_DIR}/)
set(sources ${program_sources} ${SOURCE_DIR}/tests/fuzz/${MAIN})
file(REMOVE_RECURSE ${WORK_DIR}/found)
file(MAKE_DIRECTORY ${WORK_DIR}/found)
execute_process(
  COMMAND ${CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
          -DSTAVORIX_HOST_BACKEND -I${SOURCE_DIR}/src -I${SOURCE_DIR}/tests ${sources} -o ${WORK_DIR}/${NAME}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the fuzzer ${NAME} did not build")
endif()
execute_process(
  COMMAND ${WORK_DIR}/${NAME} -max_total_time=${SECONDS} -timeout=10 -artifact_prefix=${WORK_DIR}/
          ${WORK_DIR}/found ${SOURCE_DIR}/tests/fuzz/${CORPUS}
  RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the fuzzer ${NAME} found a failing input (see ${WORK_DIR})")
endif()
