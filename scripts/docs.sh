#!/usr/bin/env bash
# Builds the documentation site into build/docs/html (FLUXMERE_DOCS_DIR) with Sphinx:
# the API reference read from the installed package's docstrings, the tutorial, the
# physics, the install paths and the examples. Any warning fails the build. (The
# tutorial's and the README's code runs as doctests in the test suite.)
FLUXMERE_NEEDS=docs
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
install_package
out=${FLUXMERE_DOCS_DIR:-build/docs/html}
log "building the documentation into $out"
"$PY" -m sphinx -W --keep-going -q -b html docs "$out"
log "documentation: $out/index.html"
