#!/bin/sh
# Installs the Debian packages named as arguments that are not installed yet.
set -eu

missing=""
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "Installing:$missing"
# Another apt-get or dpkg at work (an unattended upgrade) is waited for, not a failure.
. "$(dirname "$0")/package_manager.sh"
# shellcheck disable=SC2086
if ! package_manager apt-get install -y --no-install-recommends $missing; then
    package_manager apt-get update
    # shellcheck disable=SC2086
    package_manager apt-get install -y --no-install-recommends $missing
fi
