#!/usr/bin/python3
"""Reads the built launchers as PE files: machine and subsystem, the exported
main, the imports from kelpra.dll, the embedded manifest and the version
resource. Usage: check_launcher_pe.py BIN_DIR SIM_DIR TOOL...
"""
import os
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

# The shared helpers live beside the C++ test support; no bytecode is left
# in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pe_resources import resource_bytes, version_strings  # noqa: E402

BIN_DIR = ""
SIM_DIR = ""
TOOLS = []

KELPRA_OPERATIONS = {
    "KELPRA_InitArgProcessing",
    "KELPRA_CmdToArgs",
    "KELPRA_GetStdArgc",
    "KELPRA_MemAlloc",
    "KELPRA_GetStdArgs",
    "KELPRA_Launch",
}

# Vista, 7, 8, 8.1, 10.
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
]

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
DPI_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
DPI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def load(path):
    return pefile.PE(path, fast_load=False)


def launcher(tool):
    return load(os.path.join(BIN_DIR, tool + ".exe"))


class LauncherImage(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TOOLS, "no launchers named")

    def test_console_program_for_x64(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                pe = launcher(tool)
                self.assertEqual(0x8664, pe.FILE_HEADER.Machine)
                self.assertEqual(0x20B, pe.OPTIONAL_HEADER.Magic)
                self.assertEqual(3, pe.OPTIONAL_HEADER.Subsystem)  # console

    def test_main_is_the_only_export_at_ordinal_1(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                pe = launcher(tool)
                exports = pe.DIRECTORY_ENTRY_EXPORT
                self.assertEqual((tool + ".exe").encode(), exports.name)
                self.assertEqual([(b"main", 1)], [(s.name, s.ordinal) for s in exports.symbols])
                # The export points into the code, not at a forwarder.
                self.assertIsNone(exports.symbols[0].forwarder)

    def test_imports_the_six_operations_by_name(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                pe = launcher(tool)
                kelpra = [d for d in pe.DIRECTORY_ENTRY_IMPORT if d.dll.lower() == b"kelpra.dll"]
                self.assertEqual(1, len(kelpra))
                self.assertEqual(b"kelpra.dll", kelpra[0].dll)
                names = [i.name.decode() if i.name else "#%d" % i.ordinal for i in kelpra[0].imports]
                self.assertEqual(sorted(KELPRA_OPERATIONS), sorted(names))

    def test_manifest(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                pe = launcher(tool)
                manifests = resource_bytes(pe, 24, 1)
                self.assertEqual(1, len(manifests), "one manifest, resource 1 of type 24")
                root = ET.fromstring(manifests[0])
                self.assertEqual(ASM_V1 + "assembly", root.tag)
                self.assertEqual("1.0", root.get("manifestVersion"))

                identity = root.find(ASM_V1 + "assemblyIdentity")
                self.assertEqual(
                    {"name": tool + ".exe", "version": "11.0.9.1", "processorArchitecture": "X86", "type": "win32"},
                    dict(identity.attrib))

                description = root.find(ASM_V1 + "description")
                self.assertIsNotNone(description)
                self.assertTrue(description.text.strip())
                self.assertNotIn("\n", description.text)

                deps = root.findall(ASM_V1 + "dependency/" + ASM_V1 + "dependentAssembly/" +
                                    ASM_V1 + "assemblyIdentity")
                self.assertEqual(1, len(deps))
                self.assertEqual("Microsoft.Windows.Common-Controls", deps[0].get("name"))
                self.assertEqual("6.0.0.0", deps[0].get("version"))
                self.assertEqual("win32", deps[0].get("type"))
                self.assertEqual("6595b64144ccf1df", deps[0].get("publicKeyToken"))

                level = root.find(ASM_V3 + "trustInfo/" + ASM_V3 + "security/" + ASM_V3 + "requestedPrivileges/" +
                                  ASM_V3 + "requestedExecutionLevel")
                self.assertEqual({"level": "asInvoker", "uiAccess": "false"}, dict(level.attrib))

                settings = root.find(ASM_V3 + "application/" + ASM_V3 + "windowsSettings")
                self.assertEqual("true/PM", settings.find(DPI_2005 + "dpiAware").text)
                self.assertEqual("PerMonitorV2, PerMonitor, system", settings.find(DPI_2016 + "dpiAwareness").text)

                ids = [e.get("Id") for e in root.findall(COMPAT + "compatibility/" + COMPAT + "application/" +
                                                          COMPAT + "supportedOS")]
                self.assertEqual(SUPPORTED_OS, ids)

    def test_version_resource(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                pe = launcher(tool)
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual(((11 << 16) | 0, (9 << 16) | 1), (fixed.FileVersionMS, fixed.FileVersionLS))
                self.assertEqual(((11 << 16) | 0, (9 << 16) | 1), (fixed.ProductVersionMS, fixed.ProductVersionLS))
                strings = version_strings(pe)
                self.assertEqual("Halvane Platform 11", strings.get("ProductName"))
                self.assertEqual("Halvane Platform binary", strings.get("FileDescription"))
                self.assertEqual("11.0.9.1", strings.get("FileVersion"))
                self.assertEqual("11.0.9.1", strings.get("ProductVersion"))
                self.assertEqual(tool + ".exe", strings.get("OriginalFilename"))
                self.assertEqual(tool, strings.get("InternalName"))


class StandinLibrary(unittest.TestCase):
    def test_exports_what_the_launchers_import(self):
        pe = load(os.path.join(SIM_DIR, "kelpra.dll"))
        self.assertEqual(b"kelpra.dll", pe.DIRECTORY_ENTRY_EXPORT.name)
        self.assertEqual(sorted(KELPRA_OPERATIONS),
                         sorted(s.name.decode() for s in pe.DIRECTORY_ENTRY_EXPORT.symbols))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    BIN_DIR, SIM_DIR, TOOLS = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=[sys.argv[0], "-v"])
