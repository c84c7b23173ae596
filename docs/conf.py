# Sphinx configuration of the documentation site (scripts/docs.sh builds it with
# warnings as errors). The API pages are read from the installed package, and so are
# the figures (drawn by it at every build, _ext/figures.py). The site needs no network
# to be read: its mathematics is drawn into SVG files at build time
# (_ext/mathtext_math.py), so no MathJax and no other script or style from elsewhere.
import os
import re
import sys

from fluxmere_transport import __version__

project = "fluxmere"
author = "The fluxmere developers"
copyright = "2026, The fluxmere developers"
release = __version__
version = ".".join(__version__.split(".")[:2])

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "_ext"))
extensions = ["sphinx.ext.autodoc", "numpydoc", "mathtext_math", "figures"]
html_math_renderer = "mathtext"
exclude_patterns = ["_build", "_figures", "_ext"]
root_doc = "index"

# The docstrings are prose with units and shapes; numpydoc renders them and their
# numpy-style sections where they have some.
numpydoc_show_class_members = False
autodoc_member_order = "bysource"
autodoc_typehints = "signature"

html_theme = "alabaster"
html_title = f"fluxmere {release}"


# The docstrings are plain text with reStructuredText markup where they need it; a bare
# name with a trailing underscore (lambda_) would be read as a hyperlink reference, so
# it is set as code (not inside numpydoc's bold names, **lambda_**, where markup is
# literal), and an absolute value |x| would be a substitution, so its bars are escaped.
_TRAILING_UNDERSCORE = re.compile(r"(?<![`\w*])([A-Za-z]\w*_)(?![\w`*])")


def _names_as_code(app, what, name, obj, options, lines):
    lines[:] = [_TRAILING_UNDERSCORE.sub(r"``\1``", line).replace("|", r"\|") for line in lines]


def setup(app):
    app.connect("autodoc-process-docstring", _names_as_code)
