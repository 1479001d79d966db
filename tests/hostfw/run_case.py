#!/usr/bin/env python3
"""End-to-end cases of uefi-host / uefi-host32: options, machine files, images (good and damaged),
exit statuses. Each case runs the program headless in a fresh folder (the boot volume) and checks
its exit status, its standard error and what its standard output must contain.

  run_case.py --list
  run_case.py --host BIN/uefi-host --arch x64 --bin BIN --case NAME
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT_SECONDS = 60
# How long after the start a case with late input writes it.
LATE_INPUT_DELAY_SECONDS = 0.3
OTHER_ARCH = {"x64": "ia32", "ia32": "x64"}


def status_hex(arch, code, error=True):
    """The status as uefi-host prints it: full width, error bit of the architecture."""
    bits = 64 if arch == "x64" else 32
    value = ((1 << (bits - 1)) | code) if error else code
    return "0x%0*X" % (bits // 4, value)


# ---- Plain cases ---------------------------------------------------------------------------
# args: the command line after the program ({hello}, {other_hello}, {tmp} are replaced);
# files: files written into the case folder first; stdout: texts the output must contain;
# stderr: a pattern the whole standard error must match (None: not checked); env: environment
# variables set for the run; files_after: files the run must leave in the case folder, each with a
# text it must contain. {instruction} in stderr is the address the image printed after
# "instruction at ".
PLAIN_CASES = [
    dict(name="help", args=["--help"], exit=0, stdout=["usage:"], stderr=r""),
    dict(name="bad_option", args=["--frobnicate"], exit=2,
         stderr=r'uefi-host: unknown option "--frobnicate" \(see --help\)\n'),
    dict(name="option_without_value", args=["--machine"], exit=2,
         stderr=r"uefi-host: option --machine needs a value\n"),
    dict(name="missing_machine_file", args=["--machine", "{tmp}/none.json"], exit=2,
         stderr=r'uefi-host: machine file ".*none\.json": No such file or directory\n'),
    dict(name="machine_file_is_folder", args=["--machine", "{tmp}"], exit=2,
         stderr=r'uefi-host: machine file ".*" is a folder\n'),
    dict(name="invalid_json", files={"m.json": '{\n  "firmware": {\n    "vendor": "x",\n  }\n}\n'},
         args=["--machine", "m.json"], exit=2,
         stderr=r'uefi-host: machine file "m\.json": JSON error at line 4: .*\n'),
    dict(name="empty_machine_file", files={"m.json": ""}, args=["--machine", "m.json"], exit=2,
         stderr=r'uefi-host: machine file "m\.json": JSON error at line 1: .*\n'),
    dict(name="machine_not_object", files={"m.json": "[1, 2]"}, args=["--machine", "m.json"],
         exit=2, stderr=r'uefi-host: machine file "m\.json": the machine description must be a JSON object\n'),
    dict(name="unknown_machine_section", files={"m.json": '{"firmwear": {}}'},
         args=["--machine", "m.json"], exit=2,
         stderr=r'uefi-host: machine file "m\.json": unknown section "firmwear"\n'),
    dict(name="bad_firmware_revision", files={"m.json": '{"firmware": {"revision": "two"}}'},
         args=["--machine", "m.json"], exit=2,
         stderr=r"uefi-host: machine: firmware\.revision must be .*\n"),
    dict(name="unknown_firmware_setting", files={"m.json": '{"firmware": {"vendr": "x"}}'},
         args=["--machine", "m.json"], exit=2,
         stderr=r'uefi-host: machine: unknown firmware setting "vendr"\n'),
    dict(name="bad_clock_start", files={"m.json": '{"clock": {"start": "2025-02-30T00:00:00"}}'},
         args=["--machine", "m.json"], exit=2, stderr=r"uefi-host: machine: clock\.start must be .*\n"),
    dict(name="missing_fs_folder", args=["--fs", "{tmp}/nowhere"], exit=2,
         stderr=r'uefi-host: folder ".*nowhere": No such file or directory\n'),
    dict(name="fs_not_a_folder", files={"plain.txt": "x"}, args=["--fs", "plain.txt"], exit=2,
         stderr=r'uefi-host: "plain\.txt" is not a folder\n'),
    dict(name="image_missing", args=["{tmp}/nothing.efi"], exit=2,
         stderr=r'uefi-host: image ".*nothing\.efi": No such file or directory\n'),
    dict(name="image_is_folder", args=["{tmp}"], exit=2,
         stderr=r'uefi-host: image ".*" is not a file\n'),
    dict(name="image_not_pe", files={"notes.txt": "just some text\n" * 20}, args=["notes.txt"],
         exit=2, stderr=r'uefi-host: cannot load image "notes\.txt": no MZ header \(EFI_LOAD_ERROR\)\n'),
    dict(name="image_of_other_arch", args=["{other_hello}"], exit=2,
         stderr=r'uefi-host: cannot load image ".*hello\.efi": an \w+ image; this firmware runs \w+ images \(EFI_UNSUPPORTED\)\n'),
    # The shell of the build boots to its banner and prompt, then waits for a line that never
    # comes.
    dict(name="shell_starts", args=[], exit=3,
         stdout=["UEFI Interactive Shell v2.0. UEFI v2.70 (UEFI Host Firmware, 0x00010000). "
                 "Revision 1.02", "2.0 Shell> "],
         stderr=r"uefi-host: input ended while the image waited for it\n"),
    dict(name="hello_without_words", args=["{hello}"], exit=0,
         stdout=["hello from {arch}", "load options: (none)"]),
    dict(name="hello_load_options", args=["{hello}", "0", "two words", ""], exit=0,
         stdout=['load options: hello.efi 0 "two words" ""']),
    dict(name="hello_returns_error", args=["{hello}", "14"], exit=1,
         stderr=r"uefi-host: image returned EFI_NOT_FOUND \({not_found}\)\n"),
    dict(name="hello_exits_with_error", args=["{hello}", "exit", "21"], exit=1,
         stderr=r"uefi-host: image returned EFI_ABORTED \({aborted}\)\n"),
    # A fault ends the run after the shutdown hooks: one of them writes the screen file.
    dict(name="hello_faults", args=["{hello}", "fault"], exit=4,
         env={"UEFI_HOST_SCREEN": "{tmp}/screen.txt"}, files_after={"screen.txt": "hello from {arch}"},
         stderr=r"uefi-host: image fault: SIGSEGV at 0x0*10\n"),
    # Every signal the processor raises for an instruction is a fault of the image, reported at
    # that instruction.
    dict(name="hello_breakpoint", args=["{hello}", "int3"], exit=4,
         env={"UEFI_HOST_SCREEN": "{tmp}/screen.txt"}, files_after={"screen.txt": "hello from {arch}"},
         stderr=r"uefi-host: image fault: SIGTRAP at {instruction}\n"),
    dict(name="hello_invalid_instruction", args=["{hello}", "ud2"], exit=4,
         env={"UEFI_HOST_SCREEN": "{tmp}/screen.txt"}, files_after={"screen.txt": "hello from {arch}"},
         stderr=r"uefi-host: image fault: SIGILL at {instruction}\n"),
    dict(name="hello_overflows_its_stack", args=["{hello}", "overflow"], exit=4,
         stderr=r"uefi-host: image fault: SIGSEGV at 0x[0-9A-F]+\n"),
    dict(name="hello_nested_start", args=["{hello}", "nested"], exit=1,
         stdout=["nested load: {success}", "child returned {aborted}"],
         stderr=r"uefi-host: image returned EFI_ABORTED \({aborted}\)\n"),
    dict(name="hello_timers_on_virtual_clock", args=["{hello}", "ticks"], exit=0,
         stdout=["ticks: 10", "timer fired"]),
    # Virtual time must not run past a key that is still on its way through the pipe.
    dict(name="late_key_beats_timer", args=["{hello}", "keyortimeout"], late_input=b"x",
         exit=0, stdout=["key came first"]),
    dict(name="timer_fires_without_keys", args=["{hello}", "keyortimeout"], exit=0,
         stdout=["timeout came first"]),
    dict(name="wait_after_input_ended", args=["{hello}", "wait"], exit=3,
         stderr=r"uefi-host: input ended while the image waited for it\n"),
    dict(name="wait_with_foreign_timer_after_input_ended", args=["{hello}", "idle"], exit=3,
         stderr=r"uefi-host: input ended while the image waited for it\n"),
]

# ---- Bad set-up input -------------------------------------------------------------------------
# Each must end in one line on stderr and exit status 2, never a crash, a hang or a signal.
# Besides the keys of the plain cases: fifos and folders are made in the case folder, sparse files
# of the given sizes too (a 5 GiB file costs nothing), env is added to the environment.

def machine(text, **more):
    """A case whose machine file is `text`."""
    files = dict(more.pop("files", {}))
    files["m.json"] = text
    return dict(files=files, args=["--machine", "m.json"] + more.pop("args", []), **more)


def refused(name, pattern, **case):
    return dict(name=name, exit=2, stderr=r"uefi-host: " + pattern + r"\n", **case)


DEEP = 100000
LONG_VALUE = 1000000
LARGEST_VOLUME = 2 << 40
DISK = {"disk.img": "\0" * 4096}

SETUP_FAULT_CASES = [
    # Nesting: the parser does not recurse, but copying the parsed values does.
    refused("machine_nested_deep_in_preset",
            r'machine file "m\.json": lists and objects nest deeper than 64 levels',
            **machine('{"variables": {"preset": ' + "[" * DEEP + "]" * DEEP + "}}")),
    refused("machine_nested_deep_in_a_section",
            r'machine file "m\.json": lists and objects nest deeper than 64 levels',
            **machine('{"console": {"modes": ' + '{"a":' * DEEP + "0" + "}" * DEEP + "}}")),
    refused("store_file_nested_deep",
            r'variables file ".*vars\.json": lists and objects nest deeper than 64 levels',
            **machine('{"variables": {"file": "vars.json"}}',
                      files={"vars.json": '{"variables": ' + "[" * DEEP + "]" * DEEP + "}"})),
    # Files that are not regular files are refused before they are opened or read.
    refused("machine_file_is_a_fifo", r'machine file "pipe" is not a regular file',
            fifos=["pipe"], args=["--machine", "pipe"]),
    refused("machine_file_is_a_device", r'machine file "/dev/zero" is not a regular file',
            args=["--machine", "/dev/zero"]),
    refused("machine_file_too_large", r'machine file "huge\.json" is larger than 4194304 bytes',
            sparse={"huge.json": 5 << 30}, args=["--machine", "huge.json"]),
    refused("store_file_is_a_fifo", r'variables file ".*pipe" is not a regular file',
            fifos=["pipe"], **machine('{"variables": {"file": "pipe"}}')),
    refused("store_file_is_a_folder", r'variables file ".*store" is a folder',
            dirs=["store"], **machine('{"variables": {"file": "store"}}')),
    refused("store_file_larger_than_its_store_could_write",
            r'variables file ".*vars\.json" is larger than 28096 bytes',
            sparse={"vars.json": 1 << 20},
            **machine('{"variables": {"file": "vars.json", "max_storage": 1000}}')),
    refused("attributes_file_is_a_folder",
            r'machine: volumes\[0\]\.attributes_file ".*attrs" is a folder',
            dirs=["attrs"], **machine('{"volumes": [{"folder": ".", "attributes_file": "attrs"}]}')),
    refused("attributes_file_is_a_fifo",
            r'machine: volumes\[0\]\.attributes_file ".*pipe" is not a regular file',
            fifos=["pipe"], **machine('{"volumes": [{"folder": ".", "attributes_file": "pipe"}]}')),
    refused("volume_folder_is_a_fifo",
            r'machine: volumes\[0\]\.folder ".*pipe": Not a directory',
            fifos=["pipe"], **machine('{"volumes": [{"folder": "pipe"}]}')),
    refused("read_only_disk_image_is_a_fifo",
            r'machine: disks\[0\]\.image ".*pipe" is not a regular file',
            fifos=["pipe"], **machine('{"disks": [{"image": "pipe", "read_only": true}]}')),
    refused("disk_image_is_a_folder", r'machine: disks\[0\]\.image ".*disk" is a folder',
            dirs=["disk"], **machine('{"disks": [{"image": "disk"}]}')),
    refused("image_is_a_fifo", r'image "pipe" is not a file', fifos=["pipe"], args=["pipe"]),
    refused("image_is_a_device", r'image "/dev/zero" is not a file', args=["/dev/zero"]),
    # Image files: the size is checked first, then the headers, before the rest is read.
    refused("image_of_1_gib", r'image "big\.efi" is 1073741824 bytes, more than the \d+ bytes '
            r"the firmware's free memory can hold", sparse={"big.efi": 1 << 30}, args=["big.efi"]),
    refused("image_of_5_gib", r'image "big\.efi" is 5368709120 bytes, more than the \d+ bytes '
            r"the firmware's free memory can hold", sparse={"big.efi": 5 << 30}, args=["big.efi"]),
    refused("image_larger_than_a_small_arena",
            r'image "big\.efi" is 33554432 bytes, more than the \d+ bytes '
            r"the firmware's free memory can hold", sparse={"big.efi": 32 << 20},
            **machine('{"memory": {"size_mb": 16}}', args=["big.efi"])),
    refused("large_image_without_headers",
            r'cannot load image "zeros\.efi": no MZ header \(EFI_LOAD_ERROR\)',
            sparse={"zeros.efi": 200 << 20}, args=["zeros.efi"]),
    # Messages are one line that names the file and the key, quoted values cut short.
    refused("number_overflow", r'machine file "m\.json": JSON error at line 2: '
            r"number overflow parsing '1e400'", **machine('{"firmware":\n{"revision": 1e400}}')),
    refused("number_of_a_million_digits", r'machine file "m\.json": JSON error at line 1: '
            r"number overflow parsing '10{99}\.\.\.'",
            **machine('{"firmware": {"revision": 1' + "0" * LONG_VALUE + "}}")),
    refused("text_of_a_million_characters_unterminated",
            r'machine file "m\.json": JSON error at line 1: .*last read: \'"x{99}\.\.\.\'',
            **machine('{"firmware": {"vendor": "' + "x" * LONG_VALUE)),
    refused("unknown_key_of_a_million_characters",
            r'machine: unknown firmware setting "y{100}\.\.\."',
            **machine('{"firmware": {"' + "y" * LONG_VALUE + '": 1}}')),
    refused("unknown_key_with_a_line_break", r'machine: unknown clock setting "a\\x0Ab"',
            **machine('{"clock": {"a\\nb": 1}}')),
    refused("clock_start_of_a_million_characters",
            r'machine: clock\.start must be a time like "2025-01-01T00:00:00", not "2{100}\.\.\."',
            **machine('{"clock": {"start": "' + "2" * LONG_VALUE + '"}}')),
    refused("fail_allocation_from_the_environment_negative",
            r'UEFI_HOST_FAIL_ALLOC must be a whole number, not "-1"', env={"UEFI_HOST_FAIL_ALLOC": "-1"},
            args=["{hello}"]),
    refused("fail_allocation_from_the_environment_too_large",
            r'UEFI_HOST_FAIL_ALLOC must be a whole number, not "99999999999999999999"',
            env={"UEFI_HOST_FAIL_ALLOC": "99999999999999999999"}, args=["{hello}"]),
    # Values that make no sense.
    refused("volume_folder_empty", r"machine: volumes\[0\]\.folder must not be empty",
            **machine('{"volumes": [{"folder": ""}]}')),
    refused("attributes_file_empty", r"machine: volumes\[0\]\.attributes_file must not be empty",
            **machine('{"volumes": [{"folder": ".", "attributes_file": ""}]}')),
    refused("disk_image_empty", r"machine: disks\[0\]\.image must not be empty",
            **machine('{"disks": [{"image": ""}]}')),
    refused("clock_start_empty",
            r'machine: clock\.start must be a time like "2025-01-01T00:00:00", not ""',
            **machine('{"clock": {"start": ""}}')),
    refused("clock_start_with_a_signed_month",
            r'machine: clock\.start must be a time like "2025-01-01T00:00:00", not "2025-\+1-01T00:00:00"',
            **machine('{"clock": {"start": "2025-+1-01T00:00:00"}}')),
    refused("io_align_not_a_power_of_two",
            r"machine: disks\[0\]\.io_align must be 0, 1 or a power of two up to 4096",
            **machine('{"disks": [{"image": "disk.img", "io_align": 3}]}', files=DISK)),
    refused("io_align_of_64_bits",
            r"machine: disks\[0\]\.io_align must be 0, 1 or a power of two up to 4096",
            **machine('{"disks": [{"image": "disk.img", "io_align": 18446744073709551615}]}',
                      files=DISK)),
    refused("io_align_above_a_page",
            r"machine: disks\[0\]\.io_align must be 0, 1 or a power of two up to 4096",
            **machine('{"disks": [{"image": "disk.img", "io_align": 8192}]}', files=DISK)),
    refused("size_bytes_of_64_bits", r"machine: volumes\[0\]\.size_bytes must be at most 2199023255552",
            **machine('{"volumes": [{"folder": ".", "size_bytes": 18446744073709551615}]}')),
    refused("volume_full_after_bytes_of_64_bits",
            r"machine: volumes\[0\]\.volume_full_after_bytes must be at most 2199023255552",
            **machine('{"volumes": [{"folder": ".", "volume_full_after_bytes": 18446744073709551615}]}')),
    refused("max_storage_of_64_bits", r"machine: variables\.max_storage must be at most 16777216",
            **machine('{"variables": {"max_storage": 18446744073709551615}}')),
    refused("more_volumes_on_a_disk_than_its_gpt_holds",
            r'machine: the volumes of disk "d" are more than its GPT\'s 128 partitions',
            **machine('{"volumes": [' + ", ".join(['{"folder": ".", "disk": "d"}'] * 129) + "]}")),
    refused("more_usb_disks_than_ports", r"machine: more USB disks than the controller's ports",
            **machine('{"volumes": [' + ", ".join(['{"folder": ".", "device": "usb"}'] * 256) + "]}")),
    refused("more_console_modes_than_a_console_has", r"machine: console\.modes has at most 100 modes",
            **machine('{"console": {"modes": [[80, 25]' + ", [80, 25]" * 100 + "]}}")),
    refused("test_controllers_beyond_eight",
            r"machine: devices\.test_controllers must be a whole number from 0 to 8",
            **machine('{"devices": {"test_controllers": 9}}')),
    refused("devices_setting_misspelt", r'machine: unknown devices setting "test_controller"',
            **machine('{"devices": {"test_controller": 1}}')),
    # What the bounds still take.
    dict(name="io_align_of_a_page_accepted", exit=0, stdout=["hello from {arch}"],
         **machine('{"disks": [{"image": "disk.img", "io_align": 4096}]}', files=DISK,
                   args=["{hello}"])),
    dict(name="volume_of_2_tib_accepted", exit=0, stdout=["hello from {arch}"],
         **machine('{"volumes": [{"folder": ".", "size_bytes": %d}]}' % LARGEST_VOLUME,
                   args=["{hello}"])),
    dict(name="large_image_with_good_headers_loads", exit=0, stdout=["hello from {arch}"],
         padded_hello=32 << 20, args=["padded.efi"]),
    # The first image's allocations are the setup's: fail_allocation counts the image's own.
    dict(name="fail_allocation_1_spares_the_setup", exit=0, stdout=["hello from {arch}"],
         stderr=r"", **machine('{"memory": {"fail_allocation": 1}}', args=["{hello}"])),
    dict(name="fail_allocation_1_from_the_environment_spares_the_setup", exit=0,
         stdout=["hello from {arch}"], stderr=r"", env={"UEFI_HOST_FAIL_ALLOC": "1"},
         args=["{hello}"]),
]

# ---- Damaged images --------------------------------------------------------------------------
# Each is made at run time from this width's hello.efi; all must be refused with exit status 2 and
# one line naming the image and the status, never a signal or a hang.


class Pe:
    """Offsets of the fields of a PE image that the damage table touches."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.file_header = self.pe + 4
        self.sections_count = struct.unpack_from("<H", data, self.file_header + 2)[0]
        optional_size = struct.unpack_from("<H", data, self.file_header + 16)[0]
        self.optional = self.file_header + 20
        magic = struct.unpack_from("<H", data, self.optional)[0]
        self.plus = magic == 0x20B
        self.rva_count = self.optional + (108 if self.plus else 92)
        self.directories = self.optional + (112 if self.plus else 96)
        self.section_table = self.optional + optional_size
        self.size_of_image = self.u32(self.optional + 56)

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def put16(self, offset, value):
        struct.pack_into("<H", self.data, offset, value)
        return self

    def put32(self, offset, value):
        struct.pack_into("<I", self.data, offset, value)
        return self

    def section(self, index, field):
        return self.section_table + 40 * index + {"vsize": 8, "va": 12, "rawsize": 16, "raw": 20}[field]

    def relocation_file_offset(self):
        rva = self.u32(self.directories + 8 * 5)
        for i in range(self.sections_count):
            va, raw = self.u32(self.section(i, "va")), self.u32(self.section(i, "raw"))
            size = self.u32(self.section(i, "rawsize"))
            if va <= rva < va + size:
                return raw + rva - va
        raise RuntimeError("relocation directory not in any section")

    def truncated(self, size):
        self.data = self.data[:size]
        return self


def first_relocation_entry(pe):
    return pe.relocation_file_offset() + 8


# name -> (status, damage function of a Pe returning the Pe)
DAMAGES = {
    "truncated_to_nothing": ("EFI_LOAD_ERROR", lambda p: p.truncated(0)),
    "truncated_in_dos_header": ("EFI_LOAD_ERROR", lambda p: p.truncated(40)),
    "truncated_before_pe_header": ("EFI_LOAD_ERROR", lambda p: p.truncated(p.pe + 2)),
    "truncated_in_file_header": ("EFI_LOAD_ERROR", lambda p: p.truncated(p.file_header + 10)),
    "truncated_in_optional_header": ("EFI_LOAD_ERROR", lambda p: p.truncated(p.optional + 50)),
    "truncated_in_section_table": ("EFI_LOAD_ERROR", lambda p: p.truncated(p.section_table + 20)),
    "truncated_in_first_section": ("EFI_LOAD_ERROR",
                                   lambda p: p.truncated(p.u32(p.section(0, "raw")) + 16)),
    "truncated_by_one_byte": ("EFI_LOAD_ERROR", lambda p: p.truncated(len(p.data) - 1)),
    "bad_mz": ("EFI_LOAD_ERROR", lambda p: p.put16(0, 0x4D5A)),
    "e_lfanew_huge": ("EFI_LOAD_ERROR", lambda p: p.put32(0x3C, 0xFFFFFFF0)),
    "e_lfanew_at_end": ("EFI_LOAD_ERROR", lambda p: p.put32(0x3C, len(p.data) - 2)),
    "e_lfanew_zero": ("EFI_LOAD_ERROR", lambda p: p.put32(0x3C, 0)),
    "bad_pe_signature": ("EFI_LOAD_ERROR", lambda p: p.put32(p.pe, 0x00004551)),
    "unknown_machine": ("EFI_UNSUPPORTED", lambda p: p.put16(p.file_header, 0x1234)),
    "machine_of_other_format": ("EFI_LOAD_ERROR",
                                lambda p: p.put16(p.file_header, 0x14C if p.plus else 0x8664)),
    "optional_header_too_small": ("EFI_LOAD_ERROR", lambda p: p.put16(p.file_header + 16, 16)),
    "optional_header_past_end": ("EFI_LOAD_ERROR", lambda p: p.put16(p.file_header + 16, 0xFFFF)),
    "directory_count_huge": ("EFI_LOAD_ERROR", lambda p: p.put32(p.rva_count, 0xFFFFFFFF)),
    "section_alignment_not_power_of_two": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 32, 0x1001)),
    "image_size_zero": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 56, 0)),
    "image_size_huge": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 56, 0xFFFFF000)),
    "image_size_smaller_than_sections": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 56, 0x2000)),
    "header_size_past_image": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 60, p.size_of_image + 1)),
    "header_size_too_small": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 60, 64)),
    "subsystem_console": ("EFI_UNSUPPORTED", lambda p: p.put16(p.optional + 68, 3)),
    "no_sections": ("EFI_LOAD_ERROR", lambda p: p.put16(p.file_header + 2, 0)),
    "section_count_huge": ("EFI_LOAD_ERROR", lambda p: p.put16(p.file_header + 2, 0xFFFF)),
    "section_data_past_end": ("EFI_LOAD_ERROR", lambda p: p.put32(p.section(0, "raw"), 0xFFFFFF00)),
    "section_data_size_huge": ("EFI_LOAD_ERROR", lambda p: p.put32(p.section(0, "rawsize"), 0xFFFFFFFF)),
    "section_past_image": ("EFI_LOAD_ERROR", lambda p: p.put32(p.section(0, "va"), p.size_of_image)),
    "section_address_wraps": ("EFI_LOAD_ERROR", lambda p: p.put32(p.section(0, "va"), 0xFFFFF000)),
    "section_virtual_size_huge": ("EFI_LOAD_ERROR", lambda p: p.put32(p.section(0, "vsize"), 0xFFFFFFFF)),
    "entry_point_outside": ("EFI_LOAD_ERROR", lambda p: p.put32(p.optional + 16, 0xFFFFFFF0)),
    "relocations_past_image": ("EFI_LOAD_ERROR",
                               lambda p: p.put32(p.directories + 40, p.size_of_image - 4)),
    "relocation_directory_size_huge": ("EFI_LOAD_ERROR",
                                       lambda p: p.put32(p.directories + 44, 0xFFFFFFF0)),
    "relocation_block_size_zero": ("EFI_LOAD_ERROR",
                                   lambda p: p.put32(p.relocation_file_offset() + 4, 0)),
    "relocation_block_size_huge": ("EFI_LOAD_ERROR",
                                   lambda p: p.put32(p.relocation_file_offset() + 4, 0xFFFFFFF0)),
    "relocation_target_past_image": ("EFI_LOAD_ERROR",
                                     lambda p: p.put32(p.relocation_file_offset(), p.size_of_image - 2)),
    "relocation_type_unsupported": ("EFI_UNSUPPORTED",
                                    lambda p: p.put16(first_relocation_entry(p), 0x5010)),
}

# A sweep of truncations over the whole file: any cut must be refused.
TRUNCATION_SWEEP_STEPS = 48


def damage_case(name):
    status, _ = DAMAGES[name]
    return dict(name="damaged_" + name, damage=name, exit=2,
                stderr=r'uefi-host: cannot load image "damaged\.efi": .+ \(' + status + r'\)\n')


def all_cases():
    cases = list(PLAIN_CASES) + SETUP_FAULT_CASES
    cases += [damage_case(name) for name in DAMAGES]
    cases.append(dict(name="damaged_truncation_sweep", sweep=True))
    return cases


# ---- Running ----------------------------------------------------------------------------------

def substitutions(args, tmp):
    hello = os.path.join(os.path.abspath(args.bin), args.arch, "hello.efi")
    return {
        "hello": hello,
        "other_hello": os.path.join(os.path.abspath(args.bin), OTHER_ARCH[args.arch], "hello.efi"),
        "tmp": tmp,
        "arch": args.arch,
        "success": status_hex(args.arch, 0, error=False),
        "not_found": status_hex(args.arch, 14),
        "aborted": status_hex(args.arch, 21),
    }


def fill(text, values):
    for key, value in values.items():
        text = text.replace("{" + key + "}", value)
    return text


def run_host(args, command_args, folder, late_input=None, env=None):
    """Runs the host with empty input, or with `late_input` written a moment after the start."""
    environment = dict(os.environ, **(env or {}))
    proc = subprocess.Popen([args.host] + command_args, cwd=folder, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    try:
        if late_input:
            time.sleep(LATE_INPUT_DELAY_SECONDS)
            proc.stdin.write(late_input)
            proc.stdin.flush()
        out, err = proc.communicate(timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return None, "", "timed out"
    return proc.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def check(case, values, code, out, err):
    problems = []
    if code is None:
        return ["the run did not end within %d s" % TIMEOUT_SECONDS]
    printed = re.search(r"instruction at (0x[0-9A-F]+)", out)
    values = dict(values, instruction=printed.group(1) if printed else "(no address printed)")
    if code < 0:
        problems.append("killed by signal %d" % -code)
    elif code != case["exit"]:
        problems.append("exit status %d, expected %d" % (code, case["exit"]))
    for text in case.get("stdout", []):
        if fill(text, values) not in out:
            problems.append("standard output lacks %r" % fill(text, values))
    pattern = case.get("stderr")
    if pattern is not None and not re.fullmatch(fill(pattern, values), err, re.S):
        problems.append("standard error does not match %r" % fill(pattern, values))
    for file_name, text in case.get("files_after", {}).items():
        path = os.path.join(values["tmp"], file_name)
        if not os.path.isfile(path):
            problems.append("the run left no %s" % file_name)
        elif fill(text, values) not in open(path, encoding="utf-8", errors="replace").read():
            problems.append("%s lacks %r" % (file_name, fill(text, values)))
    return problems


def run_case(args, case):
    with tempfile.TemporaryDirectory(prefix="uefi-host-case-") as tmp:
        values = substitutions(args, tmp)
        if case.get("sweep"):
            return run_sweep(args, tmp, values)
        for file_name, content in case.get("files", {}).items():
            with open(os.path.join(tmp, file_name), "w") as f:
                f.write(content)
        for name in case.get("fifos", []):
            os.mkfifo(os.path.join(tmp, name))
        for name in case.get("dirs", []):
            os.mkdir(os.path.join(tmp, name))
        for name, size in case.get("sparse", {}).items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.truncate(size)
        if "padded_hello" in case:
            with open(values["hello"], "rb") as f:
                data = f.read()
            with open(os.path.join(tmp, "padded.efi"), "wb") as f:
                f.write(data)
                f.truncate(case["padded_hello"])
        command_args = [fill(a, values) for a in case.get("args", [])]
        if "damage" in case:
            with open(values["hello"], "rb") as f:
                pe = DAMAGES[case["damage"]][1](Pe(f.read()))
            with open(os.path.join(tmp, "damaged.efi"), "wb") as f:
                f.write(pe.data)
            command_args = ["damaged.efi"]
        env = {name: fill(value, values) for name, value in case.get("env", {}).items()}
        code, out, err = run_host(args, command_args, tmp, case.get("late_input"), env)
        problems = check(case, values, code, out, err)
        if problems:
            print("case %s: %s" % (case["name"], "; ".join(problems)))
            print("--- stdout\n%s--- stderr\n%s---" % (out, err))
        return not problems


def run_sweep(args, tmp, values):
    with open(values["hello"], "rb") as f:
        data = f.read()
    sizes = sorted({len(data) * i // TRUNCATION_SWEEP_STEPS for i in range(TRUNCATION_SWEEP_STEPS)})
    case = dict(exit=2, stderr=r'uefi-host: cannot load image "cut\.efi": .+ \(EFI_LOAD_ERROR\)\n')
    failed = 0
    for size in sizes:
        with open(os.path.join(tmp, "cut.efi"), "wb") as f:
            f.write(data[:size])
        code, out, err = run_host(args, ["cut.efi"], tmp)
        problems = check(case, values, code, out, err)
        if problems:
            failed += 1
            print("cut at %d bytes: %s\n--- stderr\n%s---" % (size, "; ".join(problems), err))
    return failed == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--host")
    parser.add_argument("--arch", choices=sorted(OTHER_ARCH))
    parser.add_argument("--bin")
    parser.add_argument("--case")
    args = parser.parse_args()
    cases = {case["name"]: case for case in all_cases()}
    if args.list:
        print(";".join(cases))
        return 0
    if args.case not in cases:
        print("no case %r" % args.case)
        return 2
    return 0 if run_case(args, cases[args.case]) else 1


if __name__ == "__main__":
    sys.exit(main())
