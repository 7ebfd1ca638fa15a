#!/usr/bin/python3
"""Reads the built arbocheck.exe as a PE file: a 64-bit console program with
the version resource every deliverable carries and an asInvoker manifest.
Usage: check_arbocheck_pe.py BIN_DIR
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
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"


class Arbocheck(unittest.TestCase):
    def setUp(self):
        self.pe = pefile.PE(os.path.join(BIN_DIR, "arbocheck.exe"), fast_load=False)

    def test_console_program_for_x64(self):
        self.assertEqual(0x8664, self.pe.FILE_HEADER.Machine)
        self.assertEqual(3, self.pe.OPTIONAL_HEADER.Subsystem)

    def test_manifest_runs_as_invoker(self):
        manifests = resource_bytes(self.pe, 24, 1)
        self.assertEqual(1, len(manifests))
        root = ET.fromstring(manifests[0])
        level = root.find(ASM_V3 + "trustInfo/" + ASM_V3 + "security/" + ASM_V3 + "requestedPrivileges/" +
                          ASM_V3 + "requestedExecutionLevel")
        self.assertIsNotNone(level)
        self.assertEqual("asInvoker", level.get("level"))
        self.assertEqual("false", level.get("uiAccess"))

    def test_version_resource(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(((11 << 16) | 0, (9 << 16) | 1), (fixed.FileVersionMS, fixed.FileVersionLS))
        self.assertEqual(((11 << 16) | 0, (9 << 16) | 1), (fixed.ProductVersionMS, fixed.ProductVersionLS))
        strings = version_strings(self.pe)
        self.assertEqual("Halvane Platform 11", strings.get("ProductName"))
        self.assertEqual("Halvane Platform binary", strings.get("FileDescription"))
        self.assertEqual("11.0.9.1", strings.get("FileVersion"))
        self.assertEqual("11.0.9.1", strings.get("ProductVersion"))
        self.assertEqual("arbocheck.exe", strings.get("OriginalFilename"))
        self.assertEqual("arbocheck", strings.get("InternalName"))


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
