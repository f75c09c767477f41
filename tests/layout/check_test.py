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
    def assert_cases(self, base, cases):
        """Each case adds files to `base`: the check passes (message None) or fails saying
        the message."""
        for added, message in cases:
            with self.subTest(added=sorted(added)):
                status, errors = run_check({**base, **added})
                if message is None:
                    self.assertEqual((status, errors), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(message, errors)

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
        self.assert_cases(BASE, cases)

    def test_a_namespace_that_is_not_the_folders_is_named_with_its_file_and_line(self):
        cases = [
            # (what is added, what the message must say; None: the check passes)
            ({"support/Text.cpp": "// Text.\nnamespace tevrano {\nint Count();\n}\n"},
             "support/Text.cpp:2: declares names in tevrano, not in tevrano::support, the "
             "namespace of support/"),
            ({"ui/Window.cpp": "namespace tevrano::support {\nvoid Helper() {}\n}\n"},
             "ui/Window.cpp:1: declares names in tevrano::support, not in tevrano::ui"),
            ({"ui/Window.cpp": "namespace tevrano::shell {\nclass Window {};\n}\n"},
             "ui/Window.cpp:1: declares names in tevrano::shell, not in tevrano::ui"),
            ({"office/Office.cpp": "namespace tevrano::platform {\nvoid Start();\n}\n"},
             "office/Office.cpp:1: declares names in tevrano::platform, not in tevrano::office"),
            ({"swf/src/movie.cpp": "namespace swf {\nnamespace {\nint n;\n}\n}\n"},
             "swf/src/movie.cpp:1: declares names in swf, not in tevrano::swf"),
            # Nested in tevrano, a folder's namespace is tevrano::<folder> too.
            ({"video/Page.h": "namespace tevrano {\nnamespace video {\n}\nnamespace page {\n"
                              "int n;\n}\n}\n"},
             "video/Page.h:4: declares names in tevrano::page, not in tevrano::video"),
            # The folder's own, nested ones, tevrano around them, classes declared ahead in
            # other namespaces, the anonymous namespace, aliases; and what comments, strings
            # and the preprocessor say is not code.
            ({"video/Page.h": "#pragma once\nnamespace tevrano {\nnamespace support {\n"
                              "class FileReplacement;\n}  // namespace support\nnamespace video {\n"
                              "struct Page { int n = 0; };\n}\n}  // namespace tevrano\n"
                              "namespace poppler {\nclass document;\n}\n",
              "ui/Window.cpp": "namespace fs = std::filesystem;\nnamespace {\nint n;\n}\n"
                               "namespace tevrano::ui {\nnamespace detail {\nint m;\n}\n"
                               "// namespace tevrano { int a; }\n"
                               "const char* text = \"namespace swf { int b; }\";\n"
                               "#define OPEN namespace other {\n}\n",
              "office/Office.cpp": "namespace tevrano::office {\nvoid Start();\n}\n"}, None),
        ]
        self.assert_cases(BASE, cases)

    def test_a_test_named_after_a_source_file_lies_under_the_tests_of_its_folder(self):
        base = {**BASE, "swf/src/reader.cpp": "", "office/Presentation.cpp": ""}
        cases = [
            ({"tests/convert/ProcessTest.cpp": ""},
             "tests/convert/ProcessTest.cpp: tests platform/Process.cpp, so it belongs under "
             "tests/platform/"),
            ({"tests/support/reader_test.cpp": ""},
             "tests/support/reader_test.cpp: tests swf/src/reader.cpp, so it belongs under "
             "tests/swf/"),
            ({"tests/convert/PresentationTest.cpp": ""},
             "tests/convert/PresentationTest.cpp: tests office/Presentation.cpp, so it belongs "
             "under tests/office/"),
            # Under its folder's tests, at any depth; a test named after no source file; a
            # header named like a test helper.
            ({"tests/platform/ProcessTest.cpp": "", "tests/swf/deep/reader_test.cpp": "",
              "tests/convert/DriverTest.cpp": "", "tests/convert/ProcessTest.h": "",
              "tests/office/PresentationTest.cpp": ""}, None),
        ]
        self.assert_cases(base, cases)

    def test_the_table_itself_has_no_upward_arrow(self):
        self.assertEqual(layout.table_problems(), [])
        rows = {f.name: f for f in layout.TABLE}
        self.assertLess(rows["support"].level, rows["platform"].level)
        self.assertEqual(max(f.level for f in layout.TABLE), rows["app"].level)
        self.assertEqual(rows["cli"].level, rows["app"].level)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
