# Builds the record-reading fuzzer with clang and libFuzzer, then runs it for SECONDS seconds from
# the committed corpus. New inputs go to a scratch directory; a crash leaves its input in WORK_DIR.
set(sources
    ${SOURCE_DIR}/src/platform/numbers.cpp
    ${SOURCE_DIR}/src/platform/record_file.cpp
    ${SOURCE_DIR}/src/platform/posix_files.cpp
    ${SOURCE_DIR}/src/platform/failure.cpp
    ${SOURCE_DIR}/src/scores/high_score_table.cpp
    ${SOURCE_DIR}/tests/fuzz/record_reading.cpp
    ${SOURCE_DIR}/tests/fuzz/fuzz_main.cpp)
file(REMOVE_RECURSE ${WORK_DIR}/found)
file(MAKE_DIRECTORY ${WORK_DIR}/found)
execute_process(
  COMMAND ${CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
          -I${SOURCE_DIR}/src -I${SOURCE_DIR}/tests ${sources} -o ${WORK_DIR}/record_fuzzer
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the fuzzer did not build")
endif()
execute_process(
  COMMAND ${WORK_DIR}/record_fuzzer -max_total_time=${SECONDS} -timeout=10 -artifact_prefix=${WORK_DIR}/
          ${WORK_DIR}/found ${SOURCE_DIR}/tests/fuzz/corpus
  RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failing input (see ${WORK_DIR})")
endif()
