# Runs one fuzz target for the fuzz.<name> test:
#   cmake -DTARGET=<program> -DWORK=<folder> -DCORPUS=<seed folder> -DOPTIONS=<libFuzzer options>
#         -P run_fuzz_target.cmake
# Each run starts from the seeds alone; what it adds goes to WORK/corpus, findings to
# WORK/artifacts, so the source tree is never written.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(COMMAND ${TARGET} ${OPTIONS} -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
                        ${CORPUS}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a fault (status ${result}): see ${WORK}/artifacts")
endif()
