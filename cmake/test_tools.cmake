# Tools a tier of tests needs. On a developer's machine a tier whose tools are missing is left
# out with a warning, so the rest still builds and runs; under CI (CI=true in the environment,
# as .ci/run sets it) a missing tool fails the configure instead, so that no tier drops out of
# the CI run unnoticed.
#
# missing_test_tools(<tier> <missing>...) reports what a tier lacks: a warning outside CI, a
# FATAL_ERROR naming every missing tool under CI. The caller skips the tier after it returns.
#
# require_test_tools(<tier> <missing>...) is for the tools without which nothing can be tested
# at all (GoogleTest, nlohmann-json, the EFI compiler and linker): a FATAL_ERROR everywhere.
#
# Each <missing> names the tool and the Debian package that brings it ("mformat (mtools)").

function(missing_test_tools tier)
  if(NOT ARGN)
    return()
  endif()
  list(JOIN ARGN ", " missing)
  if("$ENV{CI}" MATCHES "^(true|TRUE|True|1)$")
    message(FATAL_ERROR "${tier}: missing ${missing}. Under CI every tier of tests must run; "
                        "install them (tools/packages lists the packages).")
  else()
    message(WARNING "${tier} are not registered: missing ${missing} (tools/packages lists the "
                    "packages; under CI=true this fails the configure)")
  endif()
endfunction()

function(require_test_tools tier)
  if(NOT ARGN)
    return()
  endif()
  list(JOIN ARGN ", " missing)
  message(FATAL_ERROR "${tier}: missing ${missing} (tools/packages lists the packages)")
endfunction()

# The tools of the tests on U-Boot under QEMU, for both widths: the emulators, U-Boot's ROMs and
# mtools, which puts the image on the test disk. QEMU_TOOLS_MISSING lists what is not there
# (empty when all are); the tiers that boot U-Boot report it with missing_test_tools.
set(UBOOT_ROM_X64 /usr/lib/u-boot/qemu-x86_64/u-boot.rom)
set(UBOOT_ROM_IA32 /usr/lib/u-boot/qemu-x86/u-boot.rom)
find_program(QEMU_X64 qemu-system-x86_64)
find_program(QEMU_IA32 qemu-system-i386)
find_program(MTOOLS_MFORMAT mformat)
find_program(MTOOLS_MCOPY mcopy)
find_program(MTOOLS_MMD mmd)
set(QEMU_TOOLS_MISSING)
foreach(pair "QEMU_X64;qemu-system-x86_64 (qemu-system-x86)"
             "QEMU_IA32;qemu-system-i386 (qemu-system-x86)"
             "MTOOLS_MFORMAT;mformat (mtools)" "MTOOLS_MCOPY;mcopy (mtools)"
             "MTOOLS_MMD;mmd (mtools)")
  list(GET pair 0 variable)
  list(GET pair 1 text)
  if(NOT ${variable})
    list(APPEND QEMU_TOOLS_MISSING "${text}")
  endif()
endforeach()
foreach(rom ${UBOOT_ROM_X64} ${UBOOT_ROM_IA32})
  if(NOT EXISTS ${rom})
    list(APPEND QEMU_TOOLS_MISSING "${rom} (u-boot-qemu)")
  endif()
endforeach()
