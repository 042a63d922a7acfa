# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one fuzzer, FUZZER as built by build_fuzzers.cmake, for SECONDS seconds from its committed
# corpus CORPUS. New inputs go to a scratch directory; a crash leaves its input in WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR}/found)
file(MAKE_DIRECTORY ${WORK_DIR}/found)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -artifact_prefix=${WORK_DIR}/ ${WORK_DIR}/found
          ${CORPUS}
  RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the fuzzer ${FUZZER} found a failing input (see ${WORK_DIR})")
endif()
