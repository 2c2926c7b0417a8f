#!/usr/bin/env python3
"""Each layer rule, broken once in a copy of the tree, is refused with its
message; the copy unbroken passes.

    check_layers_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
FOLDERS = ("platform", "storage", "resident", "dialogue", "batch")

# (file, the line added to it, what the refusal says)
CASES = [
    ("storage/settings_record.cpp", "#include <platform/host/terminal.h>",
     "storage/settings_record.cpp includes platform/host/terminal.h: storage/ may not use platform/host/"),
    ("storage/settings_record.cpp", "#include <unistd.h>",
     "storage/settings_record.cpp includes <unistd.h>: a system header where only freestanding ones go"),
    ("dialogue/session.cpp", "#include <cstdio>",
     "dialogue/session.cpp includes <cstdio>: a system header"),
    ("batch/dgset_flow.cpp", '#include "dialogue/session.h"',
     "batch/dgset_flow.cpp includes dialogue/session.h: batch/ may not use dialogue/"),
    ("resident/resident_copy.cpp", "#include <dialogue/session.h>",
     "resident/resident_copy.cpp includes dialogue/session.h: resident/ may not use dialogue/"),
    ("platform/pc/cp437.cpp", "#include <platform/host/terminal.h>",
     "platform/pc/cp437.cpp includes platform/host/terminal.h: platform/pc/ may not use platform/host/"),
    ("platform/host/file.cpp", '#include "../../dialogue/session.h"',
     "platform/host/file.cpp includes dialogue/session.h: a platform reaches the core only through platform/program_entry.h"),
    ("platform/host/file.cpp", "#include <storage/settings_record.h>",
     "platform/host/file.cpp includes storage/settings_record.h: a platform reaches the core only through"),
    ("platform/win32/file.cpp", '#include "../host/terminal.h"',
     "platform/win32/file.cpp includes platform/host/terminal.h: a platform uses platform/'s headers, platform/pc/ and its own folder"),
    ("platform/web/file.cpp", '#include "../console_text.cpp"',
     "platform/web/file.cpp includes platform/console_text.cpp: a platform uses platform/'s headers"),
    ("platform/console_text.cpp", "#include <stdio.h>",
     "platform/console_text.cpp includes <stdio.h>: a system header"),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class Refusals(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="layers.")
        for folder in FOLDERS:
            shutil.copytree(os.path.join(SOURCE_DIR, folder), os.path.join(self.work, folder))

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_the_copy_unbroken_passes(self):
        result = run_check(self.work)
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_each_broken_rule_is_refused(self):
        for path, line, message in CASES:
            with self.subTest(path=path, line=line):
                target = os.path.join(self.work, path)
                with open(target, encoding="utf-8") as f:
                    kept = f.read()
                with open(target, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
                try:
                    result = run_check(self.work)
                finally:
                    with open(target, "w", encoding="utf-8") as f:
                        f.write(kept)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stdout)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
