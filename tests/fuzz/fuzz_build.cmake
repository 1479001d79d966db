# The fuzz targets in the main build: tests/fuzz is a clang++ project of its own (libFuzzer
# needs clang, the main build may use another compiler), built into <build>/fuzz as an external
# project every time the main build runs, so that its own build decides what changed. Its tests
# (fuzz.<name>) join the main build's CTest run.
include(ExternalProject)

set(FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz.<name> test runs its target")
set(FUZZ_BUILD_JOBS 4 CACHE STRING "Parallel jobs of the fuzz targets' own build")
set(FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)

ExternalProject_Add(fuzz_targets
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${FUZZ_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${EFI_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DUEFI_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DFUZZ_SECONDS=${FUZZ_SECONDS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${FUZZ_BINARY_DIR} -j ${FUZZ_BUILD_JOBS}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND "")

# CTest reads the fuzz project's tests from its own build folder; before that project is built
# there are none, and a test says so instead of the targets passing unseen.
set(FUZZ_TEST_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_tests.cmake)
file(WRITE ${FUZZ_TEST_INCLUDE}
     "if(EXISTS \"${FUZZ_BINARY_DIR}/CTestTestfile.cmake\")\n"
     "  include(\"${FUZZ_BINARY_DIR}/CTestTestfile.cmake\")\n"
     "else()\n"
     "  add_test(fuzz.not_built \"${CMAKE_COMMAND}\" -E echo \"build fuzz_targets first\")\n"
     "  set_tests_properties(fuzz.not_built PROPERTIES WILL_FAIL TRUE)\n"
     "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${FUZZ_TEST_INCLUDE})
