#!/usr/bin/env bash
# Builds the analysis engine's test suites with ThreadSanitizer in
# build-tsan/ and runs them; any data race ends the run with a report.
# The worker thread of a run is exercised by every suite below.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh deps
launcher=()
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-tsan "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCLUSTOMAT_BUILD_BENCH=OFF -DCLUSTOMAT_HARDENING=OFF >/dev/null
suites=(FolderSchedulerTest AAITest commonTest FolderChainTest PathListTest LeftOutTest RunRootTest)
cmake --build build-tsan --target "${suites[@]}"
for suite in "${suites[@]}"; do
  QT_QPA_PLATFORM=offscreen LANG=de_DE.UTF-8 LC_ALL= LC_NUMERIC= \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build-tsan/bin/$suite"
done
echo "ThreadSanitizer: no data race in ${suites[*]}"
