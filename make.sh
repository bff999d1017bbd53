#!/bin/sh
# make, on a machine that may not have it yet: installs make from Debian's packages
# when it is missing, then runs it with the given targets (make.sh demo, make.sh test).
set -e
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends make
fi
exec make "$@"
