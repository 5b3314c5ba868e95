#!/usr/bin/env python3
"""The layer check itself. Each break is planted in a small source tree of its own and compiled with
the build's own compile commands (only the planted files, into a scratch build folder whose
compile_commands.json lists them): the check finds it from what the compiler resolved and linked,
however the planted line spells it. Files no compile reads are judged by their text, and a tree that
keeps the rules passes.

Usage: check_layers_test.py BUILD_DIR [unittest arguments]
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.realpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers")
BUILD = os.path.realpath(sys.argv.pop(1)) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else None


def write_tree(root, files):
    """`files` ({path under src/: text, or ("link", target) for a symbolic link}) under root/src."""
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(text, tuple):
            os.symlink(text[1], full)
        else:
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)


def check(root, build=None):
    command = [sys.executable, SCRIPT, root, "--jobs", "1"] + (["--build", build] if build else [])
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def build_commands():
    """The build's compile command of each layer: one of its batches' (the flags its files get)."""
    with open(os.path.join(BUILD, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    commands = {}
    for entry in entries:
        for layer in ("app", "core", "platform"):
            if f"/src/{layer}/batches/{layer}/batch" in entry["file"] and layer not in commands:
                commands[layer] = entry
    return commands


class ScratchTree:
    """A planted tree and a build folder of its own: each planted .cpp compiled with its layer's
    command, the scratch src/ ahead of the real one on the include path (what is not planted comes
    from the repository, outside what the check judges)."""

    def __init__(self, files, commands):
        self.root = tempfile.mkdtemp(prefix="layers-")
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)
        write_tree(self.root, files)
        self.units = []
        for path in sorted(files):
            if not path.endswith(".cpp"):
                continue
            layer = path.split("/")[0]
            entry = commands[layer]
            argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            source = os.path.join(self.root, "src", path)
            obj = os.path.join(self.build, path + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            out, skip = [], False
            for arg in argv:
                if skip:
                    skip = False
                    continue
                if arg == "-o":
                    skip = True
                    continue
                if arg == "-c" or arg == entry["file"]:
                    continue
                for real, scratch in ((os.path.join(ROOT, "src", "app"), os.path.join(self.root, "src", "app")),
                                      (os.path.join(ROOT, "src"), os.path.join(self.root, "src"))):
                    if arg in ("-I" + real, real):
                        out.append(arg.replace(real, scratch))
                        break
                out.append(arg)
            self.units.append({"directory": self.build, "arguments": out + ["-o", obj, "-c", source],
                               "file": source, "output": obj})
        with open(os.path.join(self.build, "compile_commands.json"), "w", encoding="utf-8") as file:
            json.dump(self.units, file)

    def compile(self):
        """The compiler's errors, "" when every planted file compiled."""
        errors = ""
        for unit in self.units:
            done = subprocess.run(unit["arguments"], cwd=self.build, capture_output=True, text=True)
            if done.returncode != 0:
                errors += done.stderr
        return errors

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def qt_core_header():
    """A header of Qt's, by its path: the application's compile reaches Qt's folders."""
    if not BUILD:
        return "/nowhere/qtcoreversion.h"
    entry = build_commands()["app"]
    argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    folders = [arg[2:] if arg.startswith("-I") else arg for arg in argv]
    core = next(folder for folder in folders if folder.endswith("/QtCore") and os.path.isdir(folder))
    return os.path.join(core, "qtcoreversion.h")


# Headers the plantings reach for: one on a floor high above, plain C++ so that every layer compiles it.
ENGINE = {"app/root/Engine.h": "#pragma once\ninline int engine() { return 1; }\n"}
TOOL = {"app/tool/Paths.h": "#pragma once\ninline int toolPaths() { return 2; }\n"}


def unit(includes, body):
    """A planted source file: its includes, then its code."""
    return "".join(f"#include {header}\n" for header in includes) + body


# What is planted, the files it takes, and the words of the report that shows the compiler saw it.
# The breaks the text alone could not see, the first ten as the old check let them through.
COMPILED_BREAKS = [
    ("an include without the app/ prefix, found through src/app on the include path",
     {**ENGINE, "app/audio/Meter.cpp": unit(['"root/Engine.h"'], "int meter() { return engine(); }\n")},
     ["src/app/audio/Meter.cpp:1: audio/ includes root/, a floor above it"]),
    ("an include that climbs out of its folder and back (app/kit/../root/)",
     {**ENGINE, "app/kit/Timers.cpp": unit(['"app/kit/../root/Engine.h"'], "int timers() { return engine(); }\n")},
     ["src/app/kit/Timers.cpp:1: kit/ includes root/, a floor above it"]),
    ("an include through a macro",
     {**ENGINE, "app/kit/Timers.cpp": '#define ENGINE_HEADER "app/root/Engine.h"\n#include ENGINE_HEADER\n'
                                      "int timers() { return engine(); }\n"},
     ["src/app/kit/Timers.cpp:2: kit/ includes root/, a floor above it"]),
    ("an include through a symlinked folder",
     {**ENGINE, "app/kit/shortcut": ("link", "../root"),
      "app/kit/Timers.cpp": unit(['"app/kit/shortcut/Engine.h"'], "int timers() { return engine(); }\n")},
     ["src/app/kit/Timers.cpp:1: kit/ includes root/, a floor above it"]),
    ("an include in a .inc file",
     {**ENGINE, "app/kit/Timers.inc": '#include "app/root/Engine.h"\n',
      "app/kit/Timers.cpp": unit(['"app/kit/Timers.inc"'], "int timers() { return engine(); }\n")},
     ["src/app/kit/Timers.inc:1: kit/ includes root/, a floor above it"]),
    ("a file directly in src/ that core reaches the application through",
     {**ENGINE, "Bridge.h": '#pragma once\n#include "app/root/Engine.h"\n',
      "core/Rules.cpp": unit(['"Bridge.h"'], "int rules() { return engine(); }\n")},
     ["src/core/Rules.cpp:1: includes src/Bridge.h, a file directly in src/ that belongs to no layer",
      "src/Bridge.h:0: a file directly in src/ belongs to no layer"]),
    ("Tasks:: and run on two lines",
     {"app/audio/Meter.cpp": unit(['"platform/Tasks.h"'],
                                  "void meter() {\n  murmelvane::platform::Tasks::\n      run([](std::stop_token) {});\n}\n")},
     ["src/app/audio/Meter.cpp:3: background work started on its own",
      "background work started on its own: start it through a platform::TaskScope that joins it: its object uses "
      "murmelvane::platform::Tasks::run"]),
    ("a start on Qt's global pool",
     {"app/audio/Meter.cpp": unit(["<QThreadPool>"], "void meter() { QThreadPool::globalInstance()->start([] {}); }\n")},
     ["its object uses QThreadPool::start"]),
    ("a thread made with new",
     {"app/audio/Meter.cpp": unit(["<thread>"], "std::thread* meter() { return new std::thread([] {}); }\n")},
     ["src/app/audio/Meter.cpp:2: background work started on its own: start it through a platform::TaskScope "
      "that joins it: its object uses std::thread::_M_start_thread"]),
    ("a shared bool",
     {"app/panels/Manager.cpp": unit(["<memory>"], "std::shared_ptr<bool> guard() {\n"
                                                   "  return std::shared_ptr<bool>(new bool(true));\n}\n")},
     ["a hand-made alive guard: keep a platform::Lifeline and post through its Ref: its object uses "
      "std::_Sp_counted_ptr<bool*"]),
    # One further way round each of the other rules.
    ("two folders of one floor that include each other, one side spelled without the prefix",
     {"app/shell/Tray.h": "#pragma once\ninline int tray() { return 3; }\n",
      "app/panels/Bar.h": '#pragma once\n#include "app/shell/Tray.h"\ninline int bar() { return tray(); }\n',
      "app/shell/Tray.cpp": unit(['"panels/Bar.h"'], "int shown() { return bar(); }\n")},
     ["panels/ and shell/ include each other"]),
    ("core reaching the application through a symlinked folder of its own",
     {**TOOL, "core/tool": ("link", "../app/tool"),
      "core/Rules.cpp": unit(['"core/tool/Paths.h"'], "int rules() { return toolPaths(); }\n")},
     ["src/core/Rules.cpp:1: core must not include app/ (it reaches src/app/tool/Paths.h)"]),
    ("Qt outside the application, spelled as a path",
     {"platform/Files.cpp": unit([f'"{qt_core_header()}"'],
                                 "int files() { return QTCORE_VERSION; }\n")},
     ["src/platform/Files.cpp:1: Qt is for the application only"]),
    ("a whisper.cpp header the wrapper's list does not name",
     {"platform/speech/Other.cpp": unit(['"gguf.h"'], "const char* other() { return gguf_type_name(GGUF_TYPE_UINT8); }\n")},
     ["src/platform/speech/Other.cpp:1: whisper.cpp is reached through platform/speech/WhisperRecognizer.cpp only"]),
    ("a process-wide accessor declared over two lines",
     {"app/drive/Store.h": "#pragma once\nclass Store {\n public:\n  static Store&\n  instance();\n};\n",
      "app/drive/Store.cpp": unit(['"app/drive/Store.h"'], "Store& Store::instance() {\n  static Store one;\n  return one;\n}\n")},
     ["src/app/drive/Store.h:4: no process-wide accessors"]),
    ("a process-wide accessor made by a macro",
     {"app/drive/Store.h": "#pragma once\n#define ONE_FOR_ALL(Type, name) static Type& name()\n"
                           "class Store {\n public:\n  ONE_FOR_ALL(Store, shared);\n};\n",
      "app/drive/Store.cpp": unit(['"app/drive/Store.h"'], "Store& Store::shared() {\n  static Store one;\n  return one;\n}\n")},
     ["src/app/drive/Store.h:5: no process-wide accessors"]),
    ("a shared flag spelled through the standard library's alias and an alias of ours",
     {"app/panels/Manager.cpp": unit(["<atomic>", "<memory>"],
                                     "using Alive = std::atomic_bool;\nstd::shared_ptr<Alive> guard() {\n"
                                     "  return std::allocate_shared<Alive>(std::allocator<Alive>(), true);\n}\n")},
     ["its object uses std::_Sp_counted_ptr_inplace<std::atomic<bool>"]),
    ("a thread let go with its detach on the next line",
     {"app/audio/Meter.cpp": unit(["<thread>"], "void meter() {\n  std::thread ticking([] {});\n  ticking.\n      detach();\n}\n")},
     ["src/app/audio/Meter.cpp:4: background work started on its own",
      "its object uses std::thread::_M_start_thread"]),
    ("a thread of the system's own (pthread_create) and of Qt's (QThread::create)",
     {"app/audio/Meter.cpp": unit(["<pthread.h>", "<QThread>"],
                                  "void* work(void*) { return nullptr; }\nvoid meter() {\n  pthread_t id;\n"
                                  "  if (pthread_create(&id, nullptr, &work, nullptr) == 0) pthread_join(id, nullptr);\n"
                                  "  QThread::create([] {})->start();\n}\n")},
     ["its object uses pthread_create", "its object uses QThread::start", "its object uses QThread::createThreadImpl"]),
    ("std::async through a namespace alias, and the platform's pool through a type alias",
     {"app/audio/Meter.cpp": unit(["<future>", '"platform/Tasks.h"'],
                                  "namespace later = std;\nusing Pool = murmelvane::platform::Tasks;\nint meter() {\n"
                                  "  Pool::run([](std::stop_token) {});\n"
                                  "  return later::async(later::launch::async, [] { return 1; }).get();\n}\n")},
     ["its object uses std::thread::_M_start_thread", "its object uses murmelvane::platform::Tasks::run"]),
]

# The way a worker reaches an engine object: through a handle that keeps it, not a raw pointer.
RAW_POINTERS = [
    ("a raw pointer to an object captured into a worker",
     {"app/drive/Retry.cpp": unit(['"platform/TaskScope.h"'],
                                  "struct Sync { void upload() {} };\n"
                                  "void retry(const murmelvane::platform::TaskScope& tasks, Sync& sync) {\n"
                                  "  Sync* service = &sync;\n"
                                  "  tasks.run([service](std::stop_token) { service->upload(); });\n"
                                  "  tasks.run([drive = &sync](std::stop_token) { drive->upload(); });\n}\n")},
     ["src/app/drive/Retry.cpp:5: a raw pointer captured into work", "src/app/drive/Retry.cpp:6: a raw pointer"]),
]

# A desktop program is started with the environment the desktop's rule gives it, never by Qt with ours.
DESKTOP_CHILDREN = [
    ("a desktop program and a link started by Qt with our whole environment",
     {"app/settings/Page.cpp": unit(["<QProcess>", "<QDesktopServices>", "<QUrl>"],
                                    "void open() {\n  QProcess::startDetached(\"xdg-open\", {\"https://example.test\"});\n"
                                    "  QDesktopServices::openUrl(QUrl(\"https://example.test\"));\n}\n")},
     ["src/app/settings/Page.cpp:5: a desktop program started with our whole environment",
      "src/app/settings/Page.cpp:6: a desktop program started with our whole environment"]),
]

# A compiled tree that keeps every rule: work through scopes, a queue of a member's own, a Lifeline, a
# Kept handle, includes down the floors, and the reviewed stand-ins.
SOUND_COMPILED = {
    **ENGINE,
    "app/kit/Keyed.h": "#pragma once\ninline int keyed() { return 4; }\n",
    "app/audio/Meter.h": '#pragma once\n#include "app/kit/Keyed.h"\n#include "platform/SerialQueue.h"\n'
                         '#include "platform/TaskScope.h"\n'
                         "struct Meter {\n  struct Timing {\n    static Timing system();\n  };\n"
                         "  explicit Meter(murmelvane::platform::TaskScope tasks);\n  void start();\n"
                         "  murmelvane::platform::TaskScope tasks_;\n  murmelvane::platform::Lifeline lifeline_;\n"
                         '  murmelvane::platform::SerialQueue queue_{"meter"};\n  bool running_ = false;\n};\n',
    "app/audio/Meter.cpp": unit(['"app/audio/Meter.h"', '"platform/Kept.h"'],
                                "Meter::Timing Meter::Timing::system() { return {}; }\n"
                                "Meter::Meter(murmelvane::platform::TaskScope tasks) : tasks_(std::move(tasks)) {}\n"
                                "void Meter::start() {\n"
                                "  tasks_.run<bool>([](std::stop_token) { return keyed() > 0; },\n"
                                "                   [this](bool running) { running_ = running; });\n"
                                "  tasks_.run([ref = lifeline_.ref()](std::stop_token) { ref.post([] {}); });\n"
                                "  queue_.async([] {});\n}\n"
                                "const char* note() { return \"Tasks::run and new std::thread, in a text\"; }\n"
                                "int kept(const murmelvane::platform::Keeper<Meter>& meter) {\n"
                                "  auto handle = meter.handle();\n  return handle ? 1 : 0;\n}\n"),
    "app/root/Root.cpp": unit(['"app/root/Engine.h"', '"app/audio/Meter.h"'], "int root() { return engine() + keyed(); }\n"),
    "app/kit/PanelTimers.h": "#pragma once\nclass PanelTimers {\n public:\n  static PanelTimers& system();\n};\n",
    "app/kit/PanelTimers.cpp": unit(['"app/kit/PanelTimers.h"'],
                                    "PanelTimers& PanelTimers::system() {\n  static PanelTimers one;\n  return one;\n}\n"),
    "core/Rules.cpp": unit(["<string>"], "std::string rules() { return \"Tasks::run is spelled in a text\"; }\n"),
    # The one start of desktop programs, which gives them the desktop's environment.
    "app/kit/DesktopLaunch.cpp": unit(["<QProcess>"], "bool launch() {\n  QProcess process;\n  return process.startDetached();\n}\n"),
}


@unittest.skipUnless(BUILD, "needs a build folder (its compile_commands.json)")
class CompiledBreaksTest(unittest.TestCase):
    """Every planting compiles with the build's commands, and the check refuses it."""

    @classmethod
    def setUpClass(cls):
        commands = build_commands()
        plantings = [(name, files, expected) for name, files, expected in COMPILED_BREAKS + RAW_POINTERS + DESKTOP_CHILDREN]
        plantings.append(("the sound tree", SOUND_COMPILED, []))
        cls.trees = [(name, ScratchTree(files, commands), expected) for name, files, expected in plantings]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            compiled = list(pool.map(lambda item: item[1].compile(), cls.trees))
            cls.results = list(pool.map(lambda item: check(item[1].root, item[1].build), cls.trees))
        cls.errors = compiled

    @classmethod
    def tearDownClass(cls):
        for _, tree, _ in cls.trees:
            tree.remove()

    def test_every_planting_compiles_and_each_is_refused_from_the_compilers_view(self):
        self.assertEqual(len(COMPILED_BREAKS), 20)
        for (name, tree, expected), errors, (code, output) in zip(self.trees, self.errors, self.results):
            if not expected:
                continue
            with self.subTest(name):
                self.assertEqual(errors, "", f"the planting must compile:\n{errors}")
                self.assertEqual(code, 1, output)
                for words in expected:
                    self.assertIn(words, output)

    def test_a_compiled_tree_that_keeps_the_rules_passes(self):
        name, tree, _ = self.trees[-1]
        errors, (code, output) = self.errors[-1], self.results[-1]
        self.assertEqual(errors, "")
        self.assertEqual(code, 0, output)
        self.assertIn("as the compiler sees them", output)


def run_text(files):
    """check-layers over a tree holding `files` that no compile reads: its exit code and output."""
    root = tempfile.mkdtemp(prefix="layers-")
    try:
        write_tree(root, files)
        return check(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


# A tree that keeps every rule: each folder includes only its own floor or the ones below.
SOUND = {
    "app/kit/KeyedListModel.h": "#pragma once\n#include <QObject>\n",
    "app/audio/AudioRecorder.h": '#include "app/kit/KeyedListModel.h"\n#include "core/Rules.h"\n',
    "app/state/UiContext.h": '#include "app/audio/AudioRecorder.h"\n',
    "app/settings/PageModel.cpp": '#include "app/state/UiContext.h"\n#include "app/kit/KeyedListModel.h"\n',
    "app/root/ApplicationEngine.cpp": '#include "app/settings/PageModel.h"\n#include "app/state/UiContext.h"\n',
    "core/Rules.h": "#pragma once\n#include <string>\n",
}


class TextOnlyTest(unittest.TestCase):
    """Files no compile reads (a tree without a build folder here) are judged by their text."""

    def test_a_tree_that_keeps_the_rules_passes(self):
        code, output = run_text(SOUND)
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
             "src/app/kit/Timers.cpp:1: includes src/app/Loose.h, a file directly in src/app/"),
            ("a file directly in src/",
             {"Loose.h": "#pragma once\n"},
             "src/Loose.h:0: a file directly in src/ belongs to no layer"),
            ("a desktop program started by Qt with our whole environment",
             {"app/settings/Page.cpp": 'void f() {\n  QProcess::startDetached("xdg-open", {url});\n}\n'},
             "src/app/settings/Page.cpp:2: a desktop program started with our whole environment"),
            ("a link opened by Qt with our whole environment",
             {"app/recaps/Page.cpp": "void f() {\n  QDesktopServices::openUrl(url);\n}\n"},
             "src/app/recaps/Page.cpp:2: a desktop program started with our whole environment"),
            ("a link in src/ that leads out of it",
             {"app/kit/elsewhere": ("link", "/tmp")},
             "src/app/kit/elsewhere:0: a link in src/ that leads out of it"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                code, output = run_text({**SOUND, **planted})
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_comments_and_includes_within_a_folder_are_not_breaks(self):
        code, output = run_text({**SOUND,
                                 "app/kit/Notes.h": "// Never: static Foo& shared(); nor an alive_ flag of our own.\n"
                                                    "/* Nor platform::Tasks::run(work) with its handle dropped. */\n",
                                 "app/kit/List.cpp": '#include "app/kit/KeyedListModel.h"\n#include "KeyedListModel.h"\n'
                                                     '#include "../kit/KeyedListModel.h"\n'})
        self.assertEqual(code, 0, output)

    def test_owned_work_factories_and_the_systems_stand_ins_are_not_breaks(self):
        code, output = run_text({**SOUND,
                                 # Work started through a scope, and a queue of a member's own.
                                 "app/audio/Meter.cpp": "void Meter::f() {\n  tasks_.run([](std::stop_token) {});\n"
                                                        "  queue_.async([] {});\n}\n"
                                "const char* note() { return \"Tasks::run and new std::thread, in a text\"; }\n",
                                 # A factory handing out a new value each time.
                                 "app/audio/Meter.h": "struct Meter {\n  struct Timing {\n    static Timing system();\n  };\n};\n",
                                 # One of the reviewed stand-ins for the system itself.
                                 "app/kit/PanelTimers.h": "class PanelTimers {\n public:\n  static PanelTimers& system();\n};\n",
                                 "http/main.cpp": '#include "platform/HttpWire.h"\n#include <curl/curl.h>\n'})
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
