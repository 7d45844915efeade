#!/usr/bin/env python3
"""check_floors.py over small trees: an include that points up fails with its file and
line, one that points down or stays in its room passes, a folder without a floor fails."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_floors.py")


def run_over(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        p = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stderr


BASE = {
    "src/market/candle.hpp": "#pragma once\n",
    "src/state/app_state.hpp": '#pragma once\n#include "market/candle.hpp"\n#include <vector>\n',
    "src/state/tests/state_test.cpp": '#include "state/app_state.hpp"\n',
    "host/shell.hpp": '#pragma once\n#include "util/text.hpp"\n',
    "src/util/text.hpp": "#pragma once\n",
}


class CheckFloors(unittest.TestCase):
    def test_includes_down_and_within_a_room_pass(self):
        code, err = run_over(BASE)
        self.assertEqual(code, 0, err)

    def test_an_upward_include_fails_naming_file_and_line(self):
        cases = [
            ("rooted", "src/market/bad.hpp", '#pragma once\n#include "state/app_state.hpp"\n',
             "src/market/bad.hpp:2: includes src/state/app_state.hpp"),
            ("relative", "src/market/tests/bad_test.cpp", '// x\n\n#include "../../state/app_state.hpp"\n',
             "src/market/tests/bad_test.cpp:3: includes src/state/app_state.hpp"),
            ("host into a market room", "host/bad.cpp", '#include "market/candle.hpp"\n',
             "host/bad.cpp:1: includes src/market/candle.hpp"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                code, err = run_over({**BASE, path: text})
                self.assertEqual(code, 1)
                self.assertIn(expected, err)

    def test_a_folder_without_a_floor_fails(self):
        code, err = run_over({**BASE, "src/newroom/x.hpp": "#pragma once\n"})
        self.assertEqual(code, 1)
        self.assertIn("src/newroom/x.hpp: in no room", err)


if __name__ == "__main__":
    unittest.main()
