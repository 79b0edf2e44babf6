#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" test
ctest --test-dir "$BUILD" --output-on-failure --timeout 600 --no-tests=error
