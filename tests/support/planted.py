"""Python code that runs where an operation polls for signals and pending
collections rather than where it reads an object.

Since 3.12 the host's poll (``PyErr_CheckSignals``) also runs a collection
that an allocation has asked for, so ``gc.callbacks``, ``__del__`` and
weakref callbacks run there, as do signal handlers. Such code is armed from
inside the operation (``trip``) and then runs at the next point where the host
lets it: in plain Python that is a few instructions later; inside the
extension it is the first poll of a long walk, when nothing else runs code.
"""

import ctypes
import gc
import signal
import sys
import weakref

KINDS = ("gc.callbacks", "__del__", "weakref", "signal")

SIGNAL = signal.SIGUSR2

# Simulates the arrival of a signal: its Python handler runs at the next check.
_set_interrupt = ctypes.pythonapi.PyErr_SetInterruptEx
_set_interrupt.argtypes = [ctypes.c_int]
_set_interrupt.restype = ctypes.c_int


class _Signal(int):
    # An attribute read calls no Python function and ends in no check of
    # pending calls, so the handler cannot run before the read returns.
    pend = property(_set_interrupt)


class _Cycle:
    """Garbage in a reference cycle; only a collection frees it."""

    def __init__(self, on_delete=None):
        self.me = self
        self.on_delete = on_delete

    def __del__(self):
        if self.on_delete:
            self.on_delete()


class PollCode:
    """``action`` run once, by code of `kind` that runs at the first poll
    after ``trip`` (with ``ready()`` true at that moment: a signal handler
    that finds it false asks to run again at the next poll).

    ``runs`` counts how often the code ran, ``acted`` whether the action
    happened and ``ran_in`` the name of the Python function that was running
    when it did. Everything it changes in the interpreter is put back by
    ``close``.
    """

    def __init__(self, kind, action, ready=lambda: True):
        self.kind, self.action, self.ready = kind, action, ready
        self.runs = 0
        self.acted = False
        self.ran_in = None
        self._armed = False
        self._keep = self._ref = None
        self._gc = (gc.isenabled(), gc.get_threshold())
        self._handler = None
        # Other code's collection callbacks (a test library's, say) are Python
        # code too: pending code would run inside them rather than at a poll.
        self._callbacks = gc.callbacks[:]
        gc.callbacks.clear()
        if kind == "signal":
            self._handler = signal.signal(SIGNAL, self._on_signal)
        else:
            # Nothing may collect before the operation itself trips.
            gc.disable()
            gc.collect()
            if kind == "gc.callbacks":
                gc.callbacks.append(self._on_collection)
            elif kind == "__del__":
                _Cycle(self._run)
            elif kind == "weakref":
                target = _Cycle()
                self._ref = weakref.ref(target, self._on_free)
                del target
            else:
                raise ValueError(kind)

    def _run(self):
        self.runs += 1
        if self._armed and not self.acted and self.ready():
            self.acted = True
            # The Python code that was running when the host ran this one
            # (two frames up: the callback, handler or finaliser between).
            self.ran_in = sys._getframe(2).f_code.co_name
            self.action()

    def _on_collection(self, phase, _info):
        if phase == "start":
            self._run()

    def _on_free(self, _ref):
        self._run()

    def _on_signal(self, _signum, _frame):
        self._run()
        if self._armed and not self.acted:
            _Signal(SIGNAL).pend  # noqa: B018 - the read itself pends the signal

    @property
    def trip(self):
        """Reading this arms the code; it runs at the next poll. Read it as
        the last thing before returning to the operation: a call after it
        would let the code run there."""
        self._armed = True
        if self.kind == "signal":
            _Signal(SIGNAL).pend  # noqa: B018
        else:
            gc.set_threshold(1)
            gc.enable()
            # Allocations with the collector on ask for a collection. They
            # must be counted (short tuples and lists come from free lists,
            # which the collector does not count) and made without a call
            # (the host runs pending code after a call returns), of values
            # the compiler cannot fold into a constant.
            self._keep = ((self,) * 32, (self,) * 32)
        return None

    def close(self):
        self._armed = False
        if self._on_collection in gc.callbacks:
            gc.callbacks.remove(self._on_collection)
        gc.callbacks.extend(self._callbacks)
        if self.kind == "signal":
            signal.signal(SIGNAL, self._handler)
            return
        enabled, threshold = self._gc
        gc.set_threshold(*threshold)
        gc.collect()
        if enabled:
            gc.enable()
        else:
            gc.disable()


class LineHook:
    """A standard output that keeps what is written and calls `act(n)` each
    time the n-th line is complete (inside the write that completes it)."""

    def __init__(self, act):
        self.act = act
        self.parts = []
        self.lines = 0

    def write(self, text):
        self.parts.append(text)
        for _ in range(text.count("\n")):
            self.lines += 1
            self.act(self.lines)
        return len(text)

    def flush(self):
        pass

    @property
    def text(self):
        return "".join(self.parts)
