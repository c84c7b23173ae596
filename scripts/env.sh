# Sourced by the scripts (main.sh, test.sh, docs.sh, wheel.sh, ...): brings a fresh machine up to what the project
# needs (Debian packages, a virtual environment with the pinned Python packages),
# doing nothing that is already done.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

log() { printf '[fluxmere] %s\n' "$*" >&2; }

# What the caller needs, before sourcing: FLUXMERE_NEEDS, words out of
#   main   building and running the package (compiler, CMake, Ninja, GMP, MPFR, Boost
#          headers; requirements/main.txt): always included;
#   dev    the test suite's tools (GoogleTest, Benchmark, valgrind, clang;
#          requirements/dev.txt), the default;
#   docs   the documentation site (requirements/docs.txt);
#   wheel  building and repairing wheels (requirements/wheel.txt).
read -r -a requested <<<"main ${FLUXMERE_NEEDS-dev}"
NEEDS=()
for need in "${requested[@]}"; do
  [[ " ${NEEDS[*]} " == *" $need "* ]] || NEEDS+=("$need")
done

APT_MAIN=(g++ cmake ninja-build libgmp-dev libmpfr-dev libboost-dev)
APT_DEV=(libgtest-dev libbenchmark-dev valgrind clang libclang-rt-14-dev)
APT_PACKAGES=()
for need in "${NEEDS[@]}"; do
  case $need in
    main) APT_PACKAGES+=("${APT_MAIN[@]}") ;;
    dev) APT_PACKAGES+=("${APT_DEV[@]}") ;;
    docs|wheel) ;;
    *) log "FLUXMERE_NEEDS: unknown word '$need' (main, dev, docs, wheel)"; exit 2 ;;
  esac
done

install_apt_packages() {
  local missing=() p
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  log "installing Debian packages: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# An explicit PYTHON wins, then a working python3.8 on PATH, then pyenv's 3.8.
find_python() {
  if [[ -n ${PYTHON:-} ]]; then printf '%s\n' "$PYTHON"; return; fi
  if command -v python3.8 >/dev/null 2>&1 && python3.8 -c 'import sys' >/dev/null 2>&1; then
    command -v python3.8; return
  fi
  local root candidate
  root=$(pyenv root 2>/dev/null || printf '%s' "$HOME/.pyenv")
  for candidate in "$root"/versions/3.8.*/bin/python3.8; do
    [[ -x $candidate ]] && { printf '%s\n' "$candidate"; return; }
  done
  log "no CPython 3.8 found; set PYTHON to an interpreter"
  return 1
}

# .venv/py3.8 (one environment per interpreter version, or FLUXMERE_VENV) with the
# requirements of NEEDS, each refreshed when its pins change.
make_venv() {
  local base version need files=() changed=()
  base=$(find_python)
  version=$("$base" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  VENV=${FLUXMERE_VENV:-$ROOT/.venv/py$version}
  if [[ ! -x $VENV/bin/python ]]; then
    log "creating virtual environment $VENV"
    "$base" -m venv "$VENV"
  fi
  for need in "${NEEDS[@]}"; do
    files+=(-r "requirements/$need.txt")
    cmp -s "requirements/$need.txt" "$VENV/.requirements-$need" || changed+=("$need")
  done
  if ((${#changed[@]} > 0)); then
    log "installing pinned Python packages (${changed[*]})"
    # All requested files in one resolution, so that they agree with each other.
    "$VENV/bin/python" -m pip install -q "${files[@]}"
    for need in "${changed[@]}"; do cp "requirements/$need.txt" "$VENV/.requirements-$need"; done
  fi
  export PATH="$VENV/bin:/usr/bin:$PATH"
  PY="$VENV/bin/python"
}

# Builds the extension and the package and installs them into the environment. The
# build tree is kept (build/<wheel tag>, or FLUXMERE_BUILD_DIR), so a rebuild only
# compiles what changed.
# In CI the module is compiled with warnings as errors, like the C++ tests.
install_package() {
  local default_build_dir='build/{wheel_tag}' settings=()
  [[ ${CI:-} == true ]] && settings+=(--config-settings=cmake.define.FLUXMERE_WERROR=ON)
  log "building and installing fluxmere"
  "$PY" -m pip install -q --no-build-isolation --no-deps "${settings[@]}" \
    --config-settings=build-dir="${FLUXMERE_BUILD_DIR:-$default_build_dir}" "."
}

install_apt_packages
make_venv
