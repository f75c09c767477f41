#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, integration, window and
# browser tests) through CTest. Then the same sources in two more configurations, each in a
# build folder of its own and with warnings as errors:
#   build-release   Release (-O3): the extension, movie library and converter suites, and a
#                   conversion of every fixture deck that must give the movies that build/'s
#                   converter gives, byte for byte
#   build-sanitize  AddressSanitizer and UndefinedBehaviorSanitizer over a Debug build (which
#                   also keeps Debug free of warnings): the unit and extension suites, and
#                   the office pool's life (label "pool")
# Arguments go to the first run of CTest (for example -R swf). TEST_CONFIGURATIONS chooses
# among "default release sanitize" (all three unless set); TEST_JOBS and BUILD_JOBS set the
# parallel jobs. Every configuration runs even when one before it failed; the script fails
# when any did. The time of each build and each test run is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
configurations="${TEST_CONFIGURATIONS:-default release sanitize}"
jobs="${TEST_JOBS:-$(nproc)}"
failed=()
times=()

# step NAME COMMAND...: runs the command, notes its time, and notes NAME when it fails.
step() {
  local name="$1" start=$SECONDS
  shift
  if ! "$@"; then
    failed+=("$name")
  fi
  times+=("$name: $((SECONDS - start)) s")
}

# tests DIR CTEST-ARGUMENTS...
tests() {
  local dir="$1"
  shift
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@")
}

for configuration in $configurations; do
  case "$configuration" in
    default)
      step "default build" scripts/build.sh
      step "default tests" tests build "$@"
      ;;
    release)
      # Compared with the default build's converter, which the first step builds.
      [ -x build/bin/tevrano-convert ] || step "default build" scripts/build.sh
      step "release build" env BUILD_DIR=build-release BUILD_TYPE=Release scripts/build.sh \
        -DTEVRANO_WERROR=ON -DTEVRANO_REFERENCE_CONVERT="$PWD/build/bin/tevrano-convert"
      step "release tests" tests build-release -L 'extension|movie|converter'
      ;;
    sanitize)
      step "sanitize build" env BUILD_DIR=build-sanitize BUILD_TYPE=Debug scripts/build.sh \
        -DTEVRANO_WERROR=ON -DTEVRANO_SANITIZE=ON
      step "sanitize tests" tests build-sanitize -L 'unit|extension|pool'
      ;;
    *)
      echo "test.sh: unknown configuration '$configuration' in TEST_CONFIGURATIONS" >&2
      exit 2
      ;;
  esac
done

printf 'test.sh: %s\n' "${times[@]}"
if ((${#failed[@]})); then
  printf 'test.sh: failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
