"""Lays out what the install tests look at, in $SCRATCH (emptied first):

    prefix/    cmake --install of the build into a scratch prefix
    stage/     the same install staged under DESTDIR=stage with the prefix /usr/local
    package/   the Debian package, made by CPack from the build's CPackConfig.cmake

Environment: BUILD_DIR, SCRATCH, CMAKE, CPACK.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path


def run(args, **kw):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=240, **kw)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, args))} failed with {done.returncode}:\n"
                 f"{done.stdout}{done.stderr}")


def main():
    build = Path(os.environ["BUILD_DIR"])
    scratch = Path(os.environ["SCRATCH"])
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    run([os.environ["CMAKE"], "--install", build, "--prefix", scratch / "prefix"], env=env)
    env["DESTDIR"] = str(scratch / "stage")
    run([os.environ["CMAKE"], "--install", build, "--prefix", "/usr/local"], env=env)
    env.pop("DESTDIR")
    run([os.environ["CPACK"], "-G", "DEB", "--config", build / "CPackConfig.cmake",
         "-B", scratch / "package"], env=env, cwd=build)


if __name__ == "__main__":
    main()
