"""Argument objects that misbehave, shared by the hostile-input tests."""


class SequenceError(Exception):
    """Raised by the hostile sequences below; must reach the caller unchanged."""


class Index:
    """An int-like object: only __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return "Index(%r)" % self.value


class FloatLike:
    """A float-like object: only __float__."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value

    def __repr__(self):
        return "FloatLike(%r)" % self.value


class FailingItem:
    """A sequence whose item access raises at one index."""

    def __init__(self, items, fail_at):
        self.items, self.fail_at = list(items), fail_at

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if i >= len(self.items):
            raise IndexError(i)
        if i == self.fail_at:
            raise SequenceError("item %d" % i)
        return self.items[i]

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    def __repr__(self):
        return "FailingItem(%r, %r)" % (self.items, self.fail_at)
