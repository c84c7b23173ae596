#!/usr/bin/env bash
# Builds the documentation site into build/docs/html (FLUXMERE_DOCS_DIR) with Sphinx:
# the API reference read from the installed package's docstrings, the tutorial, the
# physics, the command line, the engines, the performance, the install paths and the
# examples, with figures drawn by the package during the build. Any warning fails the
# build, and so does a page that would need the network to be read (a script or style
# from elsewhere) or shows raw TeX. (The tutorial's and the README's code runs as
# doctests in the test suite.)
FLUXMERE_NEEDS=docs
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
install_package
out=${FLUXMERE_DOCS_DIR:-build/docs/html}
log "building the documentation into $out"
"$PY" -m sphinx -W --keep-going -q -b html docs "$out"
# The mathematics is drawn into images at build time: no \( ... \) or \[ ... \] is left
# for a script to typeset, and no page loads anything from another host.
remote='<(script|img)[^>]* src="(https?:)?//|<link[^>]* href="(https?:)?//'
if grep -lE "$remote" "$out"/*.html >&2; then
  log "documentation: the pages above load a script, style or image from another host"
  exit 1
fi
if grep -lF -e '\(' -e '\[' "$out"/*.html >&2; then
  log "documentation: the pages above show raw TeX"
  exit 1
fi
log "documentation: $out/index.html"
