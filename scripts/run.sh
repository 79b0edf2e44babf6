#!/usr/bin/env bash
# Installs what is missing, builds what starting Clustomat needs, and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" run
exec "$BUILD/bin/clustomat" "$@"
