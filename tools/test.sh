#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Started as root, the suite runs as an unprivileged
# user, because root may write read-only files and the permission tests must see what an operator sees.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"

if [ "$(id -u)" -ne 0 ]; then
    build=${ZQ_BUILD_DIR:-$top/build}
    bash "$top/tools/build.sh" "$build"
    exec ctest --test-dir "$build" --output-on-failure
fi

user=${ZQ_TEST_USER:-zqtest}
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
# Outside the checkout, which may sit in a folder the test user cannot enter; one per checkout.
build=${ZQ_BUILD_DIR:-/var/tmp/zqbackup-test-build-$(printf %s "$top" | md5sum | cut -c1-8)}
mkdir -p "$build"
bash "$top/tools/build.sh" "$build"
home=$(mktemp -d /tmp/zqtest-home.XXXXXX)
chown -R "$user" "$build" "$home"
# Scripts that belong to root and that the test user may write through its group, in a folder the test
# user owns: a Save must keep their owner. Only root can set that up.
foreign=$home/foreign-scripts
mkdir "$foreign"
touch "$foreign/backup.bat" "$foreign/restore.bat"
chown "$user" "$foreign"
chgrp "$(id -gn "$user")" "$foreign/backup.bat" "$foreign/restore.bat"
chmod 664 "$foreign/backup.bat" "$foreign/restore.bat"
status=0
runuser -u "$user" -- env HOME="$home" XDG_RUNTIME_DIR="$home" ZQ_FOREIGN_SCRIPTS="$foreign" \
    ctest --test-dir "$build" --output-on-failure || status=$?
rm -rf "$home"
exit $status
