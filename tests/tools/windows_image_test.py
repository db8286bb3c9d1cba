"""The installer's .exe as Windows loads it, read on the Linux side: which libraries the
loader maps before any of its code runs, and the version resource."""
import os
import re
import struct
import subprocess
import unittest

PROGRAM = os.environ["INSTALLER_PROGRAM"]
OBJDUMP = os.environ["INSTALLER_OBJDUMP"]
VERSION = os.environ["INSTALLER_VERSION"]
BUILD_NUMBER = int(os.environ["INSTALLER_BUILD_NUMBER"])
COMPANY_NAME = os.environ["INSTALLER_COMPANY_NAME"]
LEGAL_COPYRIGHT = os.environ["INSTALLER_LEGAL_COPYRIGHT"]

# Libraries the system maps from its own folder whatever lies beside the program (its
# known DLLs). Anything else must be loaded on first use, after the entry point has
# restricted library search to the system folder.
KNOWN_SYSTEM_LIBRARIES = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ws2_32.dll"}


def imported_libraries():
    """The DLL names of the ordinary import table (not the delay-load one)."""
    dump = subprocess.run([OBJDUMP, "-p", PROGRAM], check=True, capture_output=True, text=True).stdout
    section = dump.split("The Import Tables", 1)[1]
    section = re.split(r"\n(?:The |PE File Base Relocations)", section, 1)[0]
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", section)}


class ImportTable(unittest.TestCase):
    def test_only_known_system_libraries_are_imported(self):
        imported = imported_libraries()
        self.assertTrue(imported, "no import table found")
        # shell32 would bring user32, and a process with user32 hears of no log-off and no
        # shut-down; winhttp and bcrypt are no known DLLs, so planted copies would be loaded.
        for library in ("shell32.dll", "user32.dll", "winhttp.dll", "bcrypt.dll"):
            self.assertNotIn(library, imported)
        self.assertLessEqual(imported, KNOWN_SYSTEM_LIBRARIES)

    def test_winhttp_and_bcrypt_are_delay_loaded(self):
        with open(PROGRAM, "rb") as program:
            image = program.read()
        # The program still uses them: their delay-load descriptors name them.
        self.assertIn(b"WINHTTP.dll\0", image)
        self.assertIn(b"bcrypt.dll\0", image)


class VersionResource(unittest.TestCase):
    def setUp(self):
        with open(PROGRAM, "rb") as program:
            self.image = program.read()

    def test_fixed_file_info_carries_the_project_version_and_the_build_number(self):
        major, minor, patch = (int(part) for part in VERSION.split("."))
        signature = self.image.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreaterEqual(signature, 0, "no VS_FIXEDFILEINFO")
        _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<5I", self.image, signature + 4)
        self.assertEqual((file_ms, file_ls), ((major << 16) | minor, (patch << 16) | BUILD_NUMBER))
        self.assertEqual((product_ms, product_ls), ((major << 16) | minor, (patch << 16) | BUILD_NUMBER))

    def test_string_table_names_the_version_the_program_and_the_publisher(self):
        def utf16(text):
            return (text + "\0").encode("utf-16-le")
        full_version = f"{VERSION}.{BUILD_NUMBER}"
        for name, value in (("FileVersion", full_version), ("ProductVersion", full_version),
                            ("OriginalFilename", "mapdata-installer.exe"), ("CompanyName", COMPANY_NAME),
                            ("LegalCopyright", LEGAL_COPYRIGHT)):
            with self.subTest(name=name):
                at = self.image.find(utf16(name))
                self.assertGreaterEqual(at, 0, name)
                # The value follows its name, aligned to four bytes.
                self.assertIn(utf16(value), self.image[at:at + 128])


if __name__ == "__main__":
    unittest.main()
