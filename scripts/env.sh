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
#   wheel  building and repairing wheels (requirements/wheel.txt);
#   bench  the Python benchmarks' pytest-benchmark (requirements/bench.txt), with dev.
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
    docs|wheel|bench) ;;
    *) log "FLUXMERE_NEEDS: unknown word '$need' (main, dev, docs, wheel, bench)"; exit 2 ;;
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

# The CPython versions the package supports (requirements/ pins releases for each).
SUPPORTED_PYTHONS=(3.8 3.9 3.10 3.11 3.12 3.13)

# "3.11 /usr/bin/python3.11" for a working CPython interpreter $1; fails otherwise.
describe_python() {
  "$1" -c 'import sys; assert sys.implementation.name == "cpython"
print("%d.%d" % sys.version_info[:2], sys.executable)' 2>/dev/null
}

# Every supported CPython on PATH or in pyenv, one "version path" a line, oldest first,
# one per version (the first found: PATH before pyenv).
supported_pythons() {
  local root version candidate
  root=$(pyenv root 2>/dev/null || printf '%s' "$HOME/.pyenv")
  for candidate in $(command -v python3 || true); do describe_python "$candidate" || true; done
  for version in "${SUPPORTED_PYTHONS[@]}"; do
    for candidate in $(command -v "python$version" || true) "$root"/versions/"$version".*/bin/python"$version"; do
      [[ -x $candidate ]] || continue
      describe_python "$candidate" || true
    done
  done | awk -v supported=" ${SUPPORTED_PYTHONS[*]} " 'index(supported, " " $1 " ")' |
    sort -s -t' ' -k1,1V | awk '!seen[$1]++'
}

# The newest supported CPython on the machine ("version path"), or nothing.
newest_python() { supported_pythons | tail -n 1; }

# The interpreter the environment is made from, as "version path": PYTHON when set,
# else CPython 3.8 (on PATH or pyenv's), else the newest supported CPython 3 on the
# machine. Fails, saying why, when PYTHON is no supported CPython or there is none.
find_python() {
  local found version
  if [[ -n ${PYTHON:-} ]]; then
    found=$(describe_python "$PYTHON") || { log "PYTHON=$PYTHON is not a working CPython interpreter"; return 1; }
    version=${found%% *}
    if [[ " ${SUPPORTED_PYTHONS[*]} " != *" $version "* ]]; then
      log "PYTHON=$PYTHON is CPython $version; fluxmere supports CPython ${SUPPORTED_PYTHONS[0]} to ${SUPPORTED_PYTHONS[-1]}"
      return 1
    fi
    printf '%s\n' "$found"
    return
  fi
  found=$(supported_pythons)
  [[ -n $found ]] || { log "no CPython ${SUPPORTED_PYTHONS[0]} to ${SUPPORTED_PYTHONS[-1]} found"; return 1; }
  grep -m 1 "^3\.8 " <<<"$found" || tail -n 1 <<<"$found"
}

# Chooses the interpreter (BASE_PYTHON, BASE_VERSION) and says which; with none on the
# machine, Debian's python3 is installed. Debian's own interpreters get their venv
# module and development headers, which Debian packages apart.
choose_python() {
  local found
  if ! found=$(find_python); then
    [[ -z ${PYTHON:-} ]] || exit 2
    APT_PACKAGES+=(python3)
    install_apt_packages
    found=$(find_python) || exit 1
  fi
  BASE_VERSION=${found%% *}
  BASE_PYTHON=${found#* }
  if [[ $BASE_VERSION == 3.8 || -n ${PYTHON:-} ]]; then
    log "using CPython $BASE_VERSION ($BASE_PYTHON)"
  else
    log "using CPython $BASE_VERSION ($BASE_PYTHON), the newest on this machine: no CPython 3.8 found (set PYTHON to choose another)"
  fi
  if [[ $("$BASE_PYTHON" -c 'import sys; print(sys.base_prefix)') == /usr ]]; then
    APT_PACKAGES+=("python$BASE_VERSION-venv" "python$BASE_VERSION-dev")
  fi
}

# .venv/py3.8 (one environment per interpreter version, or FLUXMERE_VENV) with the
# requirements of NEEDS, each refreshed when its pins change.
make_venv() {
  local need files=() changed=()
  VENV=${FLUXMERE_VENV:-$ROOT/.venv/py$BASE_VERSION}
  if [[ ! -x $VENV/bin/python ]]; then
    log "creating virtual environment $VENV"
    "$BASE_PYTHON" -m venv "$VENV"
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

choose_python
install_apt_packages
make_venv
