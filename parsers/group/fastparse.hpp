#pragma once

#include "module/state.hpp"

namespace tamsel::group {

// The full parse of `self` with the reference objects `reference`, when the
// tree allows it; false (nothing changed, no error set) when the general
// path must run instead. Errors of the parse itself propagate.
bool try_fast_full_parse(module_state& st, PyObject* self, PyObject* reference, ref& out);

}  // namespace tamsel::group
