#!/usr/bin/env python3
"""The test session keeps every Unix socket of the machine that has a path out of reach: sockets
made before the session starts, as the machine's own are, of every kind a test could stumble on (a
system logger's datagram socket, a listening one whose path holds a blank, one renamed after it
was bound, one bound by a relative path), are reached from outside and refused from inside."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "..", "scripts", "with-test-session")

# Run with the paths to try: says "reached PATH" for each that answered, and fails if any did.
PROBE = r"""
import socket, sys
reached = []
for path in sys.argv[1:]:
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        probe = socket.socket(socket.AF_UNIX, kind)
        try:
            if kind == socket.SOCK_DGRAM:
                probe.sendto(b"probe", path)
            else:
                probe.connect(path)
            reached.append(path)
            break
        except OSError:
            pass
        finally:
            probe.close()
for path in reached:
    print("reached", path)
sys.exit(1 if reached else 0)
"""


class SessionSocketsTest(unittest.TestCase):
    def setUp(self):
        # Outside the build folders, as a machine's sockets are.
        self.folder = tempfile.mkdtemp(prefix="murmelvane-machine-sockets-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.sockets = []
        self.addCleanup(lambda: [s.close() for s in self.sockets])

    def listening(self, bound, path=None):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(bound)
        server.listen(4)
        self.sockets.append(server)
        return path or bound

    def test_the_machines_sockets_of_every_kind_are_refused_inside(self):
        logger = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        logger.bind(os.path.join(self.folder, "log"))
        self.sockets.append(logger)
        paths = [os.path.join(self.folder, "log"),
                 self.listening(os.path.join(self.folder, "with a blank.sock"))]
        self.listening(os.path.join(self.folder, "bound.sock"))
        os.rename(os.path.join(self.folder, "bound.sock"), os.path.join(self.folder, "renamed.sock"))
        paths.append(os.path.join(self.folder, "renamed.sock"))
        here = os.getcwd()
        os.chdir(self.folder)
        try:
            paths.append(self.listening("relative.sock", os.path.join(self.folder, "relative.sock")))
        finally:
            os.chdir(here)

        # Each answers outside the session, so that a refusal inside is the session's doing.
        outside = subprocess.run([sys.executable, "-c", PROBE] + paths, capture_output=True, text=True)
        self.assertEqual(outside.stdout.count("reached"), len(paths), outside.stdout + outside.stderr)

        environment = {k: v for k, v in os.environ.items() if not k.startswith("MURMELVANE_TEST_SESSION")}
        inside = subprocess.run([SESSION, sys.executable, "-c", PROBE] + paths, capture_output=True,
                                text=True, env=environment, timeout=600)
        if "no private network" in inside.stderr or "without a private network" in inside.stderr:
            self.skipTest(inside.stderr)
        self.assertEqual(inside.returncode, 0, inside.stdout + inside.stderr)
        self.assertNotIn("reached", inside.stdout)


if __name__ == "__main__":
    unittest.main()
