"""What an engine's ``build`` returns, and the progress callback it takes."""

from __future__ import annotations

from typing import Callable, Optional, Tuple

import numpy as np

System = Tuple[np.ndarray, np.ndarray]
Progress = Optional[Callable[[int, int], None]]
