"""python -m fluxmere_transport: see ``--help``."""

import sys

from .cli import main

sys.exit(main())
