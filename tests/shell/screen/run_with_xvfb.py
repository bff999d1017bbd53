#!/usr/bin/env python3
"""Runs a command inside a private Xvfb: run_with_xvfb.py TIMEOUT COMMAND [ARGS...]

The server picks a free display itself (-displayfd), so parallel runs do not meet.
Its screen is 640x480, or $XVFB_SCREEN (e.g. 1920x1080) when set.
Exits with the command's status; 1 if the server did not start, 124 on timeout."""

import os
import subprocess
import sys
import time


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
         "-screen", "0", os.environ.get("XVFB_SCREEN", "640x480") + "x24", "-noreset"],
        pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    data = b""
    deadline = time.monotonic() + 10
    os.set_blocking(read_fd, False)
    while not data.endswith(b"\n") and time.monotonic() < deadline and proc.poll() is None:
        try:
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            data += chunk
        except BlockingIOError:
            time.sleep(0.02)
    os.close(read_fd)
    if not data.endswith(b"\n"):
        proc.kill()
        proc.wait()
        return None, None
    return proc, ":" + data.decode().strip()


def main():
    timeout = float(sys.argv[1])
    command = sys.argv[2:]
    server, display = start_xvfb()
    if server is None:
        print("Xvfb did not start", file=sys.stderr)
        return 1
    try:
        env = dict(os.environ, DISPLAY=display)
        try:
            return subprocess.run(command, env=env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            print(f"{command[0]} still running after {timeout} s", file=sys.stderr)
            return 124
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
