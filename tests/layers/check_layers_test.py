#!/usr/bin/env python3
"""The layer check itself: each kind of break planted in a small source tree of its own is found, with
the line that makes it, and a tree that keeps the rules passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(files):
    """check-layers over a tree holding `files` ({path under src/: text}); its exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


# A tree that keeps every rule: each folder includes only its own floor or the ones below.
SOUND = {
    "app/kit/KeyedListModel.h": "#pragma once\n#include <QObject>\n",
    "app/audio/AudioRecorder.h": '#include "app/kit/KeyedListModel.h"\n#include "core/Rules.h"\n',
    "app/state/UiContext.h": '#include "app/audio/AudioRecorder.h"\n',
    "app/settings/PageModel.cpp": '#include "app/state/UiContext.h"\n#include "app/kit/KeyedListModel.h"\n',
    "app/root/ApplicationEngine.cpp": '#include "app/settings/PageModel.h"\n#include "app/state/UiContext.h"\n',
    "core/Rules.h": "#pragma once\n#include <string>\n",
}


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, output = run(SOUND)
        self.assertEqual(code, 0, output)

    def test_each_planted_break_is_found_at_its_line(self):
        cases = [
            # (what is planted, the file and its text, the words of the report)
            ("an include that runs up the floors",
             {"app/kit/Timers.cpp": '#include <chrono>\n#include "app/state/UiContext.h"\n'},
             "src/app/kit/Timers.cpp:2: kit/ includes state/, a floor above it"),
            ("the engine reaching for the composition root",
             {"app/audio/Meter.cpp": '#include "app/root/ApplicationEngine.h"\n'},
             "src/app/audio/Meter.cpp:1: audio/ includes root/, a floor above it"),
            ("two folders of one floor that include each other",
             {"app/shell/Tray.cpp": '#include "app/panels/Bar.h"\n',
              "app/panels/Bar.cpp": '#include "app/shell/Tray.h"\n'},
             "panels/ and shell/ include each other"),
            ("three folders of one floor in a loop",
             {"app/audio/A.cpp": '#include "app/alarms/B.h"\n', "app/alarms/B.cpp": '#include "app/dictation/C.h"\n',
              "app/dictation/C.cpp": '#include "app/audio/A.h"\n'},
             "alarms/, audio/, dictation/ include each other round a loop"),
            ("a folder the floors do not name",
             {"app/gadgets/Gadget.cpp": '#include "app/kit/KeyedListModel.h"\n'},
             "src/app/gadgets:0: a folder without a floor"),
            ("a shared() accessor",
             {"app/drive/Picker.h": "class Picker {\n public:\n  static Picker& shared();\n};\n"},
             "src/app/drive/Picker.h:3: no process-wide accessors"),
            ("a hand-made alive guard",
             {"app/panels/Manager.h": "class Manager {\n  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);\n};\n"},
             "src/app/panels/Manager.h:2: a hand-made alive guard"),
            ("a guard's weak flag passed along",
             {"app/panels/Manager.cpp": "void f() {\n  std::weak_ptr<bool> flag = state;\n}\n"},
             "src/app/panels/Manager.cpp:2: a hand-made alive guard"),
            ("core reaching for the application",
             {"core/Rules.cpp": '#include "app/state/UiContext.h"\n'},
             "src/core/Rules.cpp:1: core must not include app/"),
            ("Qt outside the application",
             {"platform/Files.cpp": "#include <QString>\n"},
             "src/platform/Files.cpp:1: Qt is for the application only"),
            ("an alive guard spelled as a shared atomic flag",
             {"app/panels/Manager.h": "class Manager {\n  std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);\n};\n"},
             "src/app/panels/Manager.h:2: a hand-made alive guard"),
            ("a process-wide instance() accessor",
             {"app/drive/Store.h": "class Store {\n public:\n  static Store& instance();\n};\n"},
             "src/app/drive/Store.h:3: no process-wide accessors"),
            ("a process-wide system() accessor handing out a shared object",
             {"app/audio/Mixer.h": "class Mixer {\n public:\n  static std::shared_ptr<Mixer> system();\n};\n"},
             "src/app/audio/Mixer.h:3: no process-wide accessors"),
            ("background work started on its own",
             {"app/audio/Meter.cpp": "void f() {\n  platform::Tasks::run([](std::stop_token) {});\n}\n"},
             "src/app/audio/Meter.cpp:2: background work started on its own"),
            ("a thread let go",
             {"app/audio/Meter.cpp": "void f() {\n  std::thread([] {}).detach();\n}\n"},
             "src/app/audio/Meter.cpp:2: background work started on its own"),
            ("a relative include that runs up the floors",
             {"app/audio/Meter.cpp": '#include "../root/ApplicationEngine.h"\n'},
             "src/app/audio/Meter.cpp:1: audio/ includes root/, a floor above it"),
            ("a relative include that reaches the application from core",
             {"core/Rules.cpp": '#include "../app/state/UiContext.h"\n'},
             "src/core/Rules.cpp:1: core must not include app/"),
            ("the network helper reaching for the application",
             {"http/main.cpp": '#include "platform/HttpWire.h"\n#include "app/state/UiContext.h"\n'},
             "src/http/main.cpp:2: http must not include app/"),
            ("Qt in the network helper",
             {"http/main.cpp": "#include <QNetworkAccessManager>\n"},
             "src/http/main.cpp:1: Qt is for the application only"),
            ("a folder of src/ without layer rules",
             {"tools/Helper.cpp": '#include "app/state/UiContext.h"\n'},
             "src/tools:0: a folder of src/ that is no layer"),
            ("a file directly in src/app",
             {"app/Loose.cpp": '#include "app/root/ApplicationEngine.h"\n'},
             "src/app/Loose.cpp:0: a file directly in src/app/ has no floor"),
            ("the line rules in a file directly in src/app",
             {"app/Loose.cpp": "void f() {\n  platform::Tasks::run([](std::stop_token) {});\n}\n"},
             "src/app/Loose.cpp:2: background work started on its own"),
            ("an include of a file directly in src/app",
             {"app/kit/Timers.cpp": '#include "app/Loose.h"\n'},
             "src/app/kit/Timers.cpp:1: includes a file directly in src/app/"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                code, output = run({**SOUND, **planted})
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_comments_and_includes_within_a_folder_are_not_breaks(self):
        code, output = run({**SOUND,
                            "app/kit/Notes.h": "// Never: static Foo& shared(); nor an alive_ flag of our own.\n"
                                               "// Nor platform::Tasks::run(work) with its handle dropped.\n",
                            "app/kit/List.cpp": '#include "app/kit/KeyedListModel.h"\n#include "KeyedListModel.h"\n'
                                                '#include "../kit/KeyedListModel.h"\n'})
        self.assertEqual(code, 0, output)

    def test_owned_work_factories_and_the_systems_stand_ins_are_not_breaks(self):
        code, output = run({**SOUND,
                            # Work started through a scope, and a thread of a member's own.
                            "app/audio/Meter.cpp": "void Meter::f() {\n  tasks_.run([](std::stop_token) {});\n"
                                                   "  ticker_ = std::jthread([](std::stop_token) {});\n}\n",
                            # A factory handing out a new value each time.
                            "app/audio/Meter.h": "struct Meter {\n  struct Timing {\n    static Timing system();\n  };\n};\n",
                            # One of the reviewed stand-ins for the system itself.
                            "app/kit/PanelTimers.h": "class PanelTimers {\n public:\n  static PanelTimers& system();\n};\n",
                            "http/main.cpp": '#include "platform/HttpWire.h"\n#include <curl/curl.h>\n'})
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
