#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
install_packages
build_project
exec "$BUILD_DIR/bin/Lumetrav1" "$@"
