#!/usr/bin/env bash
# Sets up what is missing, builds and installs fluxmere, and runs the main job: the
# transport coefficients of the default mixture (helium-argon-like hard spheres at
# 300 K and 1 atm) for the orders N = 0 to the one chosen from the convergence, and
# their limit N -> infinity. Arguments go to the command line. At the end it says how
# to run the command line and Python of the environment it installed into, which is
# not on PATH.
# Only what building and running needs: no test tools.
FLUXMERE_NEEDS=
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
install_package
status=0
"$PY" -m fluxmere_transport "$@" || status=$?
log "fluxmere is installed in $VENV (CPython $BASE_VERSION), which is not on PATH: run"
log "  $VENV/bin/fluxmere-transport --help"
log "  $VENV/bin/python -c 'import fluxmere_transport'"
log "or, in this shell, 'source $VENV/bin/activate', then fluxmere-transport and python"
exit "$status"
