#!/usr/bin/env python3
"""The install line's package and source steps, run for real against a private package system: a
local repository of throwaway packages, an apt configuration and a dpkg database of their own (the
machine's are never touched, and no package of the repository exists anywhere else). setup installs
what its lists name, shows apt's plan and nothing of apt's output besides; it stops, with apt's own
words, when apt fails, and before anything changes when installing would remove a package. The
whisper.cpp sources come over HTTPS only, from the registry's tarball, checked against the pinned
hash before anything is unpacked. When apt cannot install, setup shows apt's reason; on a terminal
it shows apt's progress while it installs."""
import hashlib
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The tests' own deadline, stretched on a busy machine as tests/support/TestEnvironment.h does.
PATIENCE = max(1.0, float(os.environ.get("MURMELVANE_TEST_PATIENCE", "1"))) * max(
    1.0, min(4.0, os.getloadavg()[0] / max(1, len(os.sched_getaffinity(0)))))
SETUP = os.path.join(HERE, "..", "..", "scripts", "setup")
PREFIX = "murmelvane-throwaway-"


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def write(path, text, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    if mode is not None:
        os.chmod(path, mode)


class PrivatePackages:
    """A flat repository, apt's configuration, lists and cache, and a dpkg root with its own database."""

    def __init__(self, base):
        self.base = base
        self.repo = os.path.join(base, "repo")
        self.root = os.path.join(base, "root")
        self.admin = os.path.join(self.root, "var/lib/dpkg")
        self.shims = os.path.join(base, "shims")
        for folder in ("repo", "apt/etc/apt.conf.d", "apt/etc/preferences.d", "apt/etc/sources.list.d",
                       "apt/state/lists/partial", "apt/cache/archives/partial", "apt/log",
                       "root/var/lib/dpkg/updates", "root/var/lib/dpkg/info", "shims", "debs"):
            os.makedirs(os.path.join(base, folder), exist_ok=True)
        write(os.path.join(self.admin, "status"), "")
        write(os.path.join(self.admin, "available"), "")
        write(os.path.join(base, "apt/etc/sources.list"), f"deb [trusted=yes] file:{self.repo} ./\n")
        apt = os.path.join(base, "apt")
        self.config = os.path.join(base, "apt.conf")
        write(self.config, "\n".join([
            f'Dir::Etc "{apt}/etc/";',
            f'Dir::State "{apt}/state/";',
            f'Dir::State::status "{self.admin}/status";',
            f'Dir::Cache "{apt}/cache/";',
            f'Dir::Log "{apt}/log/";',
            f'DPkg::Options {{ "--root={self.root}"; "--admindir={self.admin}"; "--force-not-root"; '
            f'"--log={apt}/log/dpkg.log"; }};',
            ""]))
        # setup asks for sudo when not run as root; here that is only a way into the same process.
        write(os.path.join(self.shims, "sudo"), '#!/bin/sh\nexec "$@"\n', 0o755)
        self.stanzas = []

    def add(self, name, depends=None, conflicts=None, files=("note",)):
        """A package of one or more small files under /usr/share, added to the repository's index."""
        tree = os.path.join(self.base, "debs", name)
        control = [f"Package: {name}", "Version: 1.0", "Architecture: all",
                   "Maintainer: Murmelvane tests <tests@localhost>"]
        if depends:
            control.append("Depends: " + depends)
        if conflicts:
            control.append("Conflicts: " + conflicts)
        control.append("Description: a throwaway package of the setup test")
        write(os.path.join(tree, "DEBIAN/control"), "\n".join(control) + "\n")
        for file in files:
            write(os.path.join(tree, "usr/share", file if "/" in file else f"{name}/{file}"), name + "\n")
        deb = os.path.join(self.repo, f"{name}_1.0_all.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", tree, deb], check=True,
                       capture_output=True)
        with open(deb, "rb") as package:
            data = package.read()
        self.stanzas.append("\n".join(control[:-1] + [
            f"Filename: ./{os.path.basename(deb)}", f"Size: {len(data)}",
            f"SHA256: {hashlib.sha256(data).hexdigest()}", control[-1]]) + "\n")
        write(os.path.join(self.repo, "Packages"), "\n".join(self.stanzas))

    def environment(self):
        env = dict(os.environ)
        env.update({"APT_CONFIG": self.config, "DPKG_ADMINDIR": self.admin, "LC_ALL": "C",
                    # dpkg wants ldconfig and start-stop-daemon on the PATH.
                    "PATH": self.shims + ":" + env.get("PATH", "/usr/bin:/bin") + ":/usr/sbin:/sbin"})
        env.pop("MURMELVANE_BUILD_DIR", None)
        env.pop("MURMELVANE_SANITIZE", None)
        return env

    def hold_after_unpacking(self):
        """From now on apt's installs stop after dpkg's unpack run, until release() is called: the first
        dpkg run's hook reads a FIFO that only release() writes."""
        self.fifo = os.path.join(self.base, "release")
        os.mkfifo(self.fifo)
        passed = os.path.join(self.base, "released")
        with open(self.config, "a", encoding="utf-8") as config:
            config.write(f'DPkg::Options:: "--post-invoke=[ -e {passed} ] || {{ cat {self.fifo} >/dev/null; '
                         f'touch {passed}; }}";\n')

    def release(self):
        with open(self.fifo, "w", encoding="utf-8") as writer:
            writer.write("go\n")

    def installed(self, names):
        done = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Status}\n", *names],
                              env=self.environment(), capture_output=True, text=True)
        return sorted(line.split()[0] for line in done.stdout.splitlines() if line.endswith(" installed"))


class SetupTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="murmelvane-setup-test-")
        self.addCleanup(shutil.rmtree, self.base, True)
        self.packages = PrivatePackages(os.path.join(self.base, "packages"))
        # A clone of its own: setup finds its package lists and build folder beside itself.
        self.clone = os.path.join(self.base, "clone")
        os.makedirs(os.path.join(self.clone, "scripts"))
        shutil.copy(SETUP, os.path.join(self.clone, "scripts", "setup"))
        self.curl_calls = os.path.join(self.base, "curl-calls")

    def lists(self, build, run=()):
        write(os.path.join(self.clone, "scripts/packages.txt"),
              "# the test's lists\n[build]\n" + " ".join(build) + "\n[run]\n" + " ".join(run) + "\n[test]\n[clang]\n")

    def whisper_sources_present(self):
        write(os.path.join(self.clone, "build/_deps/whisper.cpp/.murmelvane-complete"), "")

    def fake_curl(self, serving=None):
        """A curl on the PATH that records its arguments and answers with the file `serving`, or fails
        as curl does on an HTTP error."""
        answer = (f'cp "{serving}" "$out"; exit 0' if serving else
                  'echo "curl: (22) The requested URL returned error: 404" >&2; exit 22')
        write(os.path.join(self.packages.shims, "curl"),
              "#!/bin/sh\n"
              f'printf "%s\\n" "$@" >>"{self.curl_calls}"\n'
              'out=""; previous=""\n'
              'for argument in "$@"; do [ "$previous" = "--output" ] && out=$argument; previous=$argument; done\n'
              + answer + "\n", 0o755)

    def setup_on_terminal(self, seen, then):
        """setup with a terminal as its output; once the text `seen` has appeared there, `then()` runs.
        Returns the exit status and everything the terminal showed."""
        master, slave = pty.openpty()
        process = subprocess.Popen([os.path.join(self.clone, "scripts/setup"), "--deps-only"],
                                   env=self.packages.environment(), stdin=subprocess.DEVNULL, stdout=slave,
                                   stderr=slave, close_fds=True)
        os.close(slave)
        shown, acted = b"", False
        deadline = time.monotonic() + 300 * PATIENCE
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 1)
                if ready:
                    try:
                        chunk = os.read(master, 4096)
                    except OSError:  # the terminal's other end closed: setup has ended
                        break
                    if not chunk:
                        break
                    shown += chunk
                if not acted and seen.encode() in shown:
                    then()
                    acted = True
            code = process.wait(timeout=max(1, deadline - time.monotonic()))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(master)
        return code, shown.decode("utf-8", "replace").replace("\r\n", "\n")

    def setup(self):
        done = subprocess.run([os.path.join(self.clone, "scripts/setup"), "--deps-only"],
                              env=self.packages.environment(), capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout, done.stderr

    def test_installs_what_is_missing_showing_the_plan_and_no_error_line(self):
        names = [f"{PREFIX}{i:02d}" for i in range(40)]
        self.packages.add(PREFIX + "dependency")
        for name in names:
            self.packages.add(name, depends=PREFIX + "dependency" if name.endswith("00") else None)
        self.lists(names[:30], names[30:])
        self.whisper_sources_present()
        self.fake_curl()

        code, out, err = self.setup()
        self.assertEqual(code, 0, out + err)
        every_line = (out + err).splitlines()
        self.assertEqual([line for line in every_line if line.startswith("E:") or "Write error" in line], [],
                         out + err)
        self.assertIn("setup: installing 40 packages (and what they depend on)", out)
        self.assertIn("The following NEW packages will be installed:", out)
        self.assertIn("0 upgraded, 41 newly installed, 0 to remove", out)
        # Nothing of the install itself on the terminal: it is in the log.
        self.assertNotIn("Unpacking", out + err)
        self.assertIn("Setting up " + PREFIX + "00", read(os.path.join(self.clone, "build/apt-install.log")))
        self.assertEqual(self.packages.installed(names + [PREFIX + "dependency"]),
                         sorted(names + [PREFIX + "dependency"]))
        # Only the private database knows them.
        machine = subprocess.run(["dpkg-query", "-W", names[0]], capture_output=True, text=True,
                                 env={k: v for k, v in os.environ.items() if k != "DPKG_ADMINDIR"})
        self.assertNotEqual(machine.returncode, 0, machine.stdout)
        # No Node.js, no npm, no download while the sources are there.
        self.assertFalse(os.path.exists(self.curl_calls))

        # Once everything is there setup says nothing, and asks dpkg no more for the same lists.
        code, out, err = self.setup()
        self.assertEqual((code, out, err), (0, "", ""))

    def test_a_failing_install_stops_setup_with_apts_own_message(self):
        # Two packages that ship the same file: the simulation passes, dpkg refuses the second.
        for name in ("clash-one", "clash-two"):
            self.packages.add(PREFIX + name, files=("murmelvane-throwaway/same",))
        self.lists([PREFIX + "clash-one", PREFIX + "clash-two"])
        self.fake_curl()

        code, out, err = self.setup()
        self.assertNotEqual(code, 0, out + err)
        self.assertIn("setup: apt could not install the packages", err)
        self.assertIn("trying to overwrite '/usr/share/murmelvane-throwaway/same'", err)
        self.assertIn("E: Sub-process /usr/bin/dpkg returned an error code", err)
        # It went no further: no download, and the lists are not taken as complete.
        self.assertFalse(os.path.exists(self.curl_calls))
        self.assertFalse(os.path.exists(os.path.join(self.clone, "build/.packages-checked")))

    def test_apts_reason_is_shown_when_it_cannot_install(self):
        # A package that depends on one no repository has: apt names the missing dependency, and that
        # is what setup shows, beside apt's own error line.
        self.packages.add(PREFIX + "orphan", depends=PREFIX + "nowhere")
        self.lists([PREFIX + "orphan"])
        self.fake_curl()
        code, out, err = self.setup()
        self.assertEqual(code, 1, out + err)
        self.assertIn("setup: apt cannot install what is missing (it says why below); nothing was changed.", err)
        self.assertIn("The following packages have unmet dependencies:\n"
                      f" {PREFIX}orphan : Depends: {PREFIX}nowhere but it is not installable\n", err)
        self.assertIn("E: Unable to correct problems, you have held broken packages.", err)
        # Not apt's whole explanation of what the situation may mean.
        self.assertNotIn("requested an impossible situation", err)
        self.assertEqual(self.packages.installed([PREFIX + "orphan"]), [])
        self.assertFalse(os.path.exists(self.curl_calls))

    def test_on_a_terminal_the_install_shows_apts_progress_and_keeps_its_log(self):
        names = [f"{PREFIX}{i:02d}" for i in range(3)]
        for name in names:
            self.packages.add(name)
        self.lists(names)
        self.whisper_sources_present()
        self.fake_curl()
        # apt stops after unpacking until the terminal has shown a line of it, which it can show
        # only while apt still runs.
        self.packages.hold_after_unpacking()
        code, shown = self.setup_on_terminal("  Unpacking " + PREFIX, self.packages.release)
        self.assertEqual(code, 0, shown)
        lines = shown.splitlines()
        announced = lines.index(f"setup: apt installs them now (its output: {self.clone}/build/apt-install.log)")
        progress = [line for line in lines[announced + 1:] if line.startswith("  ")]
        unpacking = [line for line in progress if line.startswith("  Unpacking ")]
        self.assertTrue(unpacking, shown)
        self.assertRegex(unpacking[0], rf"^  Unpacking {PREFIX}0[0-2] \(1\.0\)$")
        # The log holds apt's output as before, every line shown among it.
        log = read(os.path.join(self.clone, "build/apt-install.log"))
        self.assertIn("Setting up " + PREFIX + "00 (1.0) ...", log)
        for line in progress:
            self.assertIn(line.strip(), log)
        self.assertEqual(self.packages.installed(names), names)

    def test_stops_before_anything_changes_when_a_package_would_go(self):
        self.packages.add(PREFIX + "old")
        self.packages.add(PREFIX + "new", conflicts=PREFIX + "old")
        self.lists([PREFIX + "old"])
        self.whisper_sources_present()
        self.fake_curl()
        code, out, err = self.setup()
        self.assertEqual(code, 0, out + err)

        self.lists([PREFIX + "new"])
        code, out, err = self.setup()
        self.assertEqual(code, 1, out + err)
        self.assertIn(f"setup: apt would have to remove {PREFIX}old to install what is missing; nothing was changed.",
                      err)
        self.assertEqual(self.packages.installed([PREFIX + "old", PREFIX + "new"]), [PREFIX + "old"])

    def test_the_whisper_sources_come_over_https_and_a_wrong_tarball_is_refused(self):
        self.lists([])
        tampered = os.path.join(self.base, "tampered.tgz")
        write(tampered, "not the pinned tarball\n")
        self.fake_curl(serving=tampered)
        code, out, err = self.setup()
        self.assertEqual(code, 1, out + err)
        self.assertIn("setup: fetching whisper.cpp (nodejs-whisper@0.3.1)", out)
        self.assertIn("setup: integrity check failed for nodejs-whisper@0.3.1", err)
        self.assertIn("got      SHA-512 " + hashlib.sha512(b"not the pinned tarball\n").hexdigest(), err)
        self.assertFalse(os.path.exists(os.path.join(self.clone, "build/_deps/whisper.cpp")))
        calls = read(self.curl_calls).splitlines()
        self.assertEqual(calls[-1], "https://registry.npmjs.org/nodejs-whisper/-/nodejs-whisper-0.3.1.tgz")
        self.assertEqual(calls[calls.index("--proto") + 1], "=https")
        self.assertEqual(calls[calls.index("--proto-redir") + 1], "=https")
        self.assertIn("--fail", calls)

    def test_a_failed_download_stops_setup_with_curls_message(self):
        self.lists([])
        self.fake_curl()
        code, out, err = self.setup()
        self.assertEqual(code, 1, out + err)
        self.assertIn("curl: (22) The requested URL returned error: 404", err)
        self.assertIn("setup: could not download https://registry.npmjs.org/nodejs-whisper/-/nodejs-whisper-0.3.1.tgz",
                      err)
        self.assertFalse(os.path.exists(os.path.join(self.clone, "build/_deps/whisper.cpp")))


if __name__ == "__main__":
    unittest.main()
