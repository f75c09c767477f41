#!/usr/bin/env python3
"""scripts/layout.py check on small trees of its own: what it must refuse and what it must let
pass. Usage: check_test.py <folder of layout.py>"""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))
import layout  # noqa: E402


def run_check(files):
    """The status and the messages of the check over a tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors):
            status = layout.check(root)
        return status, errors.getvalue()


BASE = {
    "support/Text.h": "#pragma once\n#include <string>\n",
    "platform/Process.cpp": '#include "platform/Process.h"\n#include "support/Text.h"\n',
    "platform/Process.h": "#pragma once\n",
    "ui/Window.h": "#pragma once\n",
}


class Check(unittest.TestCase):
    def test_each_kind_of_fault_is_named_with_its_file_and_line(self):
        cases = [
            # (what is added, what the message must say; None: the check passes)
            ({}, None),
            ({"support/Text.cpp": '#include "support/Text.h"\n\n#include "platform/Process.h"\n'},
             "support/Text.cpp:3: support/ (level 0) includes platform/ (level 1), which is not below it"),
            ({"office/Office.cpp": '#include <ui/Window.h>\n'},
             "office/Office.cpp:1: office/ (level 2) includes ui/ (level 2), which is not below it"),
            ({"convert/Driver.cpp": '  #  include "ui/Window.h"\n'},
             "convert/Driver.cpp:1: convert/ includes ui/, which its row does not name"),
            ({"gadgets/Gadget.cpp": '#include "support/Text.h"\n'},
             "gadgets/: a folder of sources without a row in the table"),
            ({"app/Main.cpp": '#include "extras/Thing.h"\n', "extras/README": ""},
             "app/Main.cpp:1: includes extras/, which has no row in the table"),
            # Not ours, the folder's own, relative to the file, or from outside the levels.
            ({"platform/Lock.cpp": '#include <sys/stat.h>\n#include "platform/Process.h"\n'
                                   '#include "generated/arginfo.h"\n#include <QtCore/QString>\n',
              "tests/app/Test.cpp": '#include "app/frmMain.h"\n#include "ui/Window.h"\n'}, None),
        ]
        for added, message in cases:
            with self.subTest(added=sorted(added)):
                status, errors = run_check({**BASE, **added})
                if message is None:
                    self.assertEqual((status, errors), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(message, errors)

    def test_the_table_itself_has_no_upward_arrow(self):
        self.assertEqual(layout.table_problems(), [])
        rows = {f.name: f for f in layout.TABLE}
        self.assertLess(rows["support"].level, rows["platform"].level)
        self.assertEqual(max(f.level for f in layout.TABLE), rows["app"].level)
        self.assertEqual(rows["cli"].level, rows["app"].level)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
