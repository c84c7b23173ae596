#!/usr/bin/env bash
# Sets up what is missing, builds and installs fluxmere, and runs the main job: the
# transport coefficients of the default mixture (helium-argon-like hard spheres at
# 300 K and 1 atm) for the orders N = 0..20 and their limit N -> infinity. Arguments
# go to the command line.
# Only what building and running needs: no test tools.
FLUXMERE_NEEDS=
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
install_package
"$PY" -m fluxmere_transport "$@"
