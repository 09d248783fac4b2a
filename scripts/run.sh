#!/usr/bin/env bash
# Sets everything up, builds and starts the application.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
exec "$build/bin/weryfikator" "$@"
