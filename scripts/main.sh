#!/usr/bin/env bash
# Sets up what is missing, builds and installs fluxmere, and runs the main job.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
install_package
"$PY" examples/matrix.py "$@"
