#!/usr/bin/env python3
"""Builds a copy of the source tree with one wrong include (or one wrong module line) at a time
and checks that the build refuses it, for the reason the rules give.

    check_module_rules.py <source folder>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
COPIED = ("CMakeLists.txt", "cmake", "src", "tests", "tools", "giao-dien", "icons", "packaging")
JOBS = "4"

# (what it tries, file, line added at the top, target, what the refusal must say)
WRONG_INCLUDES = [
    ("a relative include around the layers", "src/main/windows.cpp",
     '#include "../bridge/dispatcher.h"', "orvane_main",
     r'src/main/windows\.cpp: "\.\./bridge/dispatcher\.h" steps around the include roots'),
    ("a module above, named as the roots name it", "src/main/windows.cpp",
     '#include "bridge/dispatcher.h"', "orvane_main",
     r"bridge/dispatcher\.h: No such file or directory"),
    ("a module beside", "src/offline/store.cpp",
     '#include "printing/print_job.h"', "orvane_offline",
     r"printing/print_job\.h: No such file or directory"),
    ("the Linux module's own header", "src/offline/store.cpp",
     '#include "os/linux/fd.h"', "orvane_offline",
     r"os/linux/fd\.h: No such file or directory"),
    ("the platform module through the including file's folder", "src/shell/invoke.cpp",
     '#include "gtk/web_window.h"', "orvane_shell",
     r'src/shell/invoke\.cpp: "gtk/web_window\.h" does not start with a folder of src/'),
    ("libsodium in quotes, found through the system's folders", "src/offline/store.cpp",
     '#include "sodium.h"', "orvane_offline",
     r'src/offline/store\.cpp: "sodium\.h" is not beside it'),
    ("CUPS outside os/linux", "src/offline/store.cpp",
     "#include <cups/cups.h>", "orvane_offline",
     r"src/offline/store\.cpp: <cups/cups\.h> belongs to no library that orvane_offline uses"),
    ("a POSIX header outside os/linux", "src/offline/store.cpp",
     "#include <unistd.h>", "orvane_offline",
     r"<unistd\.h> belongs to no library that orvane_offline uses"),
    ("GLib outside the platform modules", "src/main/windows.cpp",
     "#include <glib.h>", "orvane_main",
     r"<glib\.h> belongs to no library that orvane_main uses"),
    ("libsodium outside base", "src/update/release_signature.cpp",
     "#include <sodium.h>", "orvane_update",
     r"<sodium\.h> belongs to no library that orvane_update uses"),
    ("libcurl in a header of another module", "src/printing/print_job.h",
     "#include <curl/curl.h>", "orvane_printing",
     r"src/printing/print_job\.h: <curl/curl\.h> belongs to no library that orvane_printing uses"),
    ("a test stepping out of its folder", "tests/unit/main/windows_test.cpp",
     '#include "../fake_shell.h"', "orvane_tests_and_tools",
     r'tests/unit/main/windows_test\.cpp: "\.\./fake_shell\.h" steps around the include roots'),
]


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


class ModuleRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvane-module-rules-")
        cls.tree = os.path.join(cls.work, "tree")
        for entry in COPIED:
            source = os.path.join(SOURCE, entry)
            target = os.path.join(cls.tree, entry)
            if os.path.isdir(source):
                shutil.copytree(source, target, symlinks=True)
            else:
                os.makedirs(cls.tree, exist_ok=True)
                shutil.copy2(source, target)
        cls.build = os.path.join(cls.work, "build")
        configured = cls.configure()
        if configured.returncode != 0:
            raise AssertionError("the untouched tree does not configure:\n" + configured.stdout)
        # The untouched tree builds every target the cases break, so a refusal below comes from
        # the one line each case adds.
        targets = sorted({case[3] for case in WRONG_INCLUDES})
        built = run(["cmake", "--build", cls.build, "-j", JOBS, "--target", *targets], cls.work)
        if built.returncode != 0:
            raise AssertionError("the untouched tree does not build:\n" + built.stdout[-4000:])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def configure(cls):
        return run(["cmake", "-S", cls.tree, "-B", cls.build, "-G", "Ninja",
                    "-DORVANE_UNIT_ONLY=ON", "-DORVANE_WERROR=ON"], cls.work)

    def build_with_line(self, relative, line, target):
        path = os.path.join(self.tree, relative)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        # After a header's #pragma once, before everything else in a source.
        if original.startswith("#pragma once\n"):
            changed = "#pragma once\n" + line + "\n" + original[len("#pragma once\n"):]
        else:
            changed = line + "\n" + original
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(changed)
            return run(["cmake", "--build", self.build, "-j", JOBS, "--target", target], self.work)
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)

    def test_wrong_includes_do_not_build(self):
        for what, relative, line, target, reason in WRONG_INCLUDES:
            with self.subTest(what):
                built = self.build_with_line(relative, line, target)
                self.assertNotEqual(built.returncode, 0, f"{relative} built with {line}")
                self.assertRegex(built.stdout, reason)

    def test_an_outside_library_belongs_to_one_module(self):
        lists = os.path.join(self.tree, "src", "CMakeLists.txt")
        with open(lists, encoding="utf-8") as f:
            original = f.read()
        module = "orvane_module(orvane_offline DIRS offline LIBS orvane_os orvane_base)"
        self.assertIn(module, original)
        try:
            with open(lists, "w", encoding="utf-8") as f:
                f.write(original.replace(module, module[:-1] + " USES cups)"))
            configured = self.configure()
            self.assertNotEqual(configured.returncode, 0)
            self.assertRegex(configured.stdout,
                             r"orvane_offline: cups already belongs to orvane_os_linux")
        finally:
            with open(lists, "w", encoding="utf-8") as f:
                f.write(original)
            self.configure()


if __name__ == "__main__":
    unittest.main(verbosity=2)
