"""Mathematics rendered at build time by matplotlib's mathtext into SVG files beside the
pages: no script, no font and no network needed to read them, and no TeX installation
to build them (matplotlib is already needed for the figures). Mathtext covers the
subset of TeX the pages use (fractions, roots, sub- and superscripts, Greek, floor
brackets, \\mathrm); a formula it cannot parse is a build warning, so an error with -W.
"""

import hashlib
import html
import os
import re

from docutils import nodes
from sphinx.util import logging

logger = logging.getLogger(__name__)

#: Point size of inline formulas (the body text is about 13 pt); display ones are larger.
INLINE_SIZE = 13.0
DISPLAY_SIZE = 15.0
# matplotlib writes a creation date into every SVG: dropped, so equal builds give equal files.
_METADATA = re.compile(r"\s*<metadata>.*?</metadata>", re.S)


def _render(builder, latex: str, size: float):
    """Writes the SVG of one formula (once per content) under _images/math/ and returns
    its URI relative to the page, its depth below the baseline [pt] and its size [pt]."""
    import io

    import matplotlib
    from matplotlib import mathtext
    from matplotlib.font_manager import FontProperties

    key = hashlib.sha1(f"{size}|{latex}".encode()).hexdigest()[:16]
    name = f"{key}.svg"
    folder = os.path.join(builder.outdir, builder.imagedir, "math")
    buffer = io.BytesIO()
    with matplotlib.rc_context({"mathtext.fontset": "cm", "svg.fonttype": "path",
                                "svg.hashsalt": key}):
        depth = mathtext.math_to_image(f"${latex}$", buffer, prop=FontProperties(size=size),
                                       format="svg")
    svg = _METADATA.sub("", buffer.getvalue().decode())
    width, height = (float(v) for v in re.search(r'width="([\d.]+)pt" height="([\d.]+)pt"',
                                                  svg).groups())
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg)
    return f"{builder.imgpath}/math/{name}", depth, width, height


def _image(self, node, latex: str, size: float) -> str:
    latex = " ".join(latex.split())  # mathtext takes one line
    try:
        uri, depth, width, height = _render(self.builder, latex, size)
    except Exception as error:  # mathtext's parse errors are ValueErrors with a caret line
        logger.warning("mathtext cannot render %r: %s", latex, error, location=node)
        return f'<span class="math">{html.escape(latex)}</span>'
    return (f'<img class="math" src="{uri}" alt="{html.escape(latex)}" '
            f'style="width: {width:g}pt; height: {height:g}pt; '
            f'vertical-align: -{depth:g}pt; margin: 0"/>')


def visit_math(self, node):
    self.body.append(_image(self, node, node.astext(), INLINE_SIZE))
    raise nodes.SkipNode


def visit_displaymath(self, node):
    # Equations separated by blank lines are displayed one under the other.
    parts = [p for p in re.split(r"\n\s*\n", node.astext()) if p.strip()]
    self.body.append('<div class="math">')
    for latex in parts:
        self.body.append(f"<p>{_image(self, node, latex, DISPLAY_SIZE)}</p>")
    self.body.append("</div>\n")
    raise nodes.SkipNode


def setup(app):
    app.add_html_math_renderer("mathtext", (visit_math, None), (visit_displaymath, None))
    return {"parallel_read_safe": True, "parallel_write_safe": True}
