// Walking a group's `collection` as the host iterates it.
#pragma once

#include "reading/context.hpp"

namespace tamsel::reading {

// `for name, member in collection.items()` (or `.values()`, with `values`):
// the live container, new references, and the host's own RuntimeError when
// the dict changes size during the walk. A member replaced meanwhile is met
// when the walk reaches it. What is not an exact dict is walked through its
// own `items()`/`values()` and iterator, through the context's doors.
class live_walk {
public:
    live_walk(context& ctx, PyObject* collection, bool values);

    // The next entry (`name` is left empty when walking values), or false at
    // the end.
    bool next(ref& name, ref& member);

private:
    context& ctx_;
    ref dict_;  // an exact dict, walked directly
    ref it_;    // otherwise the iterator of its view
    Py_ssize_t pos_ = 0;
    Py_ssize_t used_ = 0;
    Py_ssize_t left_ = 0;
    bool values_;
};

// `(*collection.values(),)`: what a call spreading the values receives.
ref values_snapshot(context& ctx, PyObject* collection);

}  // namespace tamsel::reading
