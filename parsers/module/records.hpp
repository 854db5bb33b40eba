// Type tests and record access shared by both classes.
#pragma once

#include "module/state.hpp"

namespace tamsel {

// isinstance(o, cls) for one of our classes: the exact-type test first, the
// full protocol (which honours `__class__`) only when it fails.
inline bool is_instance(PyObject* o, PyObject* cls) {
    if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(cls))) return true;
    return check_int(PyObject_IsInstance(o, cls)) != 0;
}

inline bool is_singlet(module_state& st, PyObject* o) { return is_instance(o, st.singlet); }
inline bool is_singlets(module_state& st, PyObject* o) { return is_instance(o, st.singlets); }

inline bool is_str(PyObject* o) { return PyUnicode_Check(o); }
inline bool is_bool(PyObject* o) { return PyBool_Check(o); }
inline bool is_int(PyObject* o) { return PyLong_Check(o); }

// isinstance(o, typing.Iterable).
bool is_iterable(module_state& st, PyObject* o);

// Walks `o` and reports whether every item is a str, stopping at the first
// that is not. When `o` is a one-shot iterator (iter(o) is o) the walk would
// use it up, so `*replacement` receives the tuple of the items walked, to be
// stored in its place; otherwise `*replacement` is left empty.
bool all_str_items(PyObject* o, ref* replacement);

// The host's slice `seq[start:]`.
ref slice_from(PyObject* seq, PyObject* start);

}  // namespace tamsel
