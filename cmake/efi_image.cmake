# Building EFI images with clang and lld-link, outside CMake's host toolchain.
#
# add_efi_image(<target> ARCH x64|ia32 OUTPUT <file> SOURCES <files...>
#               [SUBSYSTEM efi_application|efi_boot_service_driver] [DEFINES <d...>])
# compiles every source for the EFI target, links one PE image and checks it. The target is
# built by default; the image lands at OUTPUT, its link map beside it (OUTPUT with .map for its
# extension), so that addresses in a profile of the image can be read back as functions.

find_program(EFI_CLANGXX NAMES clang++ clang++-14)
find_program(EFI_LLD_LINK NAMES lld-link lld-link-14)
set(efi_tools_missing)
if(NOT EFI_CLANGXX)
  list(APPEND efi_tools_missing "clang++ (clang)")
endif()
if(NOT EFI_LLD_LINK)
  list(APPEND efi_tools_missing "lld-link (lld)")
endif()
require_test_tools("The EFI images (Shell.efi and the test images)" ${efi_tools_missing})
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(EFI_COMMON_FLAGS
  -std=c++20 -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-stack-protector -mno-stack-arg-probe -fno-builtin -fno-strict-aliasing
  -mgeneral-regs-only -O2 -Wall -Wextra -Werror -Wno-unused-parameter
  -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR})
set(EFI_X64_FLAGS -target x86_64-unknown-windows -mno-red-zone)
set(EFI_IA32_FLAGS -target i686-unknown-windows)

function(add_efi_image target)
  cmake_parse_arguments(EFI "" "ARCH;OUTPUT;SUBSYSTEM" "SOURCES;DEFINES" ${ARGN})
  if(NOT EFI_SUBSYSTEM)
    set(EFI_SUBSYSTEM efi_application)
  endif()
  if(EFI_ARCH STREQUAL "x64")
    set(arch_flags ${EFI_X64_FLAGS})
    set(machine x64)
  elseif(EFI_ARCH STREQUAL "ia32")
    set(arch_flags ${EFI_IA32_FLAGS})
    set(machine x86)
  else()
    message(FATAL_ERROR "add_efi_image: ARCH must be x64 or ia32")
  endif()
  set(defines)
  foreach(d ${EFI_DEFINES})
    list(APPEND defines -D${d})
  endforeach()

  set(objects)
  foreach(src ${EFI_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    set(obj ${CMAKE_BINARY_DIR}/efi-obj/${target}/${rel}.obj)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${EFI_CLANGXX} ${EFI_COMMON_FLAGS} ${arch_flags} ${defines}
              -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "EFI ${EFI_ARCH} ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  get_filename_component(out_dir ${EFI_OUTPUT} DIRECTORY)
  get_filename_component(out_stem ${EFI_OUTPUT} NAME_WLE)
  set(map ${out_dir}/${out_stem}.map)
  add_custom_command(OUTPUT ${EFI_OUTPUT} ${map}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${EFI_LLD_LINK} /nologo /subsystem:${EFI_SUBSYSTEM} /entry:EfiMain /nodefaultlib
            /machine:${machine} /dynamicbase /safeseh:no /opt:ref /out:${EFI_OUTPUT} /map:${map}
            ${objects}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_efi_image.py
            --machine ${EFI_ARCH} --subsystem ${EFI_SUBSYSTEM} ${EFI_OUTPUT}
    DEPENDS ${objects} ${CMAKE_SOURCE_DIR}/cmake/check_efi_image.py
    COMMENT "Linking EFI image ${EFI_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${EFI_OUTPUT})
endfunction()
