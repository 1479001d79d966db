# End-to-end cases of uefi-host and uefi-host32: one CTest test per case of run_case.py's table,
# for each width (hostfw.e2e.x64.<case>, hostfw.e2e.ia32.<case>). They run the programs and the
# images of this build tree (bin/<arch>/hello.efi, bin/<arch>/Shell.efi).
set(E2E_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_case.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E2E_RUNNER})
execute_process(COMMAND ${Python3_EXECUTABLE} ${E2E_RUNNER} --list
                OUTPUT_VARIABLE E2E_CASES OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE E2E_LIST_RESULT)
if(NOT E2E_LIST_RESULT EQUAL 0)
  message(FATAL_ERROR "tests/hostfw/run_case.py --list failed")
endif()

foreach(arch x64 ia32)
  if(arch STREQUAL "x64")
    set(host uefi-host)
  else()
    set(host uefi-host32)
  endif()
  foreach(case ${E2E_CASES})
    add_test(NAME hostfw.e2e.${arch}.${case}
             COMMAND ${Python3_EXECUTABLE} ${E2E_RUNNER} --host $<TARGET_FILE:${host}>
                     --arch ${arch} --bin ${CMAKE_BINARY_DIR}/bin --case ${case})
  endforeach()
endforeach()
