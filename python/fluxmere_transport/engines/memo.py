"""A small store of the last results of a pure computation, by key, the package's one
cache: the exact solves behind the double engine's certified digits and its viscosity
depend on the mixture, the order and the precision alone (not on T or p, which only
rescale them), and so do the energy-node models of pair potentials (built once, then
evaluated at each T), so a sweep over temperatures or pressures, or a repeated call,
finds them again."""

from __future__ import annotations

import threading
from collections import OrderedDict
from typing import Callable, Generic, Hashable, Optional, Tuple, TypeVar

V = TypeVar("V")


class Memo(Generic[V]):
    """The last ``size`` values by key, least recently used dropped first. Nothing runs
    under its lock but the dictionary's own operations; two threads that miss the same
    key both compute it, and the first value stored is kept."""

    def __init__(self, size: int) -> None:
        self._size = size
        self._values: "OrderedDict[Hashable, V]" = OrderedDict()
        self._lock = threading.Lock()

    def get(self, key: Hashable, compute: Callable[[], V]) -> Tuple[V, bool]:
        """(value, found): the stored value of ``key``, or ``compute()`` stored whole
        once it has returned (an exception stores nothing)."""
        found = self._find(key)
        if found is not None:
            return found, True
        value = compute()
        with self._lock:
            kept = self._values.setdefault(key, value)
            self._values.move_to_end(key)
            while len(self._values) > self._size:
                self._values.popitem(last=False)
        return kept, False

    def _find(self, key: Hashable) -> Optional[V]:
        with self._lock:
            value = self._values.get(key)
            if value is not None:
                self._values.move_to_end(key)
            return value

    def clear(self) -> None:
        """Forget every value."""
        with self._lock:
            self._values.clear()

    def __len__(self) -> int:
        return len(self._values)
