// Tests that let hot paths skip the generic attribute and call protocols.
//
// A shortcut is only taken where it is equivalent to the generic protocol and
// runs no Python code, and each test is repeated after anything that could
// have run Python code: a comparison, an iteration, a hook may change a class,
// replace an instance dict, or rebind a method at any time.
//
// * `exact_singlet`/`exact_singlets`: an exact instance of one of our classes
//   whose namespace has not been assigned to since import (its version tag is
//   unchanged). Then the plain instance attributes our operations use live in
//   the instance dict, where the generic protocol would read and write them.
// * `intact_singlet`/`intact_singlets`: additionally, the property objects
//   and static methods of the class still hold the functions they were built
//   with (changing one in place, by calling its __init__ again, leaves the
//   version tag alone). Only then may a property read be replaced by the
//   attribute read its getter would make.
// * `plain_dict`: the instance dict, when a lookup of an exact str in it can
//   run no Python code (every key an exact str).
#pragma once

#include "module/state.hpp"

#include <cstring>

namespace tamsel {

inline bool pristine_class(PyObject* cls, unsigned int tag) {
    return tag != 0 && reinterpret_cast<PyTypeObject*>(cls)->tp_version_tag == tag;
}

inline bool exact_singlet(module_state& st, PyObject* o) {
    return Py_TYPE(o) == reinterpret_cast<PyTypeObject*>(st.singlet) && pristine_class(st.singlet, st.singlet_tag);
}

inline bool exact_singlets(module_state& st, PyObject* o) {
    return Py_TYPE(o) == reinterpret_cast<PyTypeObject*>(st.singlets) && pristine_class(st.singlets, st.singlets_tag);
}

// Whether the descriptors recorded in `parts` (flat groups of four: the
// descriptor and the functions it held when the class was built) still hold
// them. The layouts read here are those of the host's property and
// staticmethod objects; `layouts_verified` says that module initialisation
// found them as expected, otherwise nothing counts as intact.
bool parts_intact(PyObject* parts);

// Whether `descriptor`, one of those recorded in `parts`, still holds its
// functions (false for any other object).
bool descriptor_intact(PyObject* parts, PyObject* descriptor);

inline bool intact_singlet(module_state& st) {
    return pristine_class(st.singlet, st.singlet_tag) && parts_intact(st.singlet_parts);
}

inline bool intact_singlets(module_state& st) {
    return pristine_class(st.singlets, st.singlets_tag) && parts_intact(st.singlets_parts);
}

// Records the descriptors of a freshly built class for `parts_intact`.


// The instance dict of `o`, or NULL (no error set) when it has none.
inline PyObject* instance_dict(PyObject* o) {
    PyObject** slot = _PyObject_GetDictPtr(o);
    if (!slot) {
        PyErr_Clear();
        return nullptr;
    }
    return *slot;
}

// Whether every key of the exact dict `d` is an exact str, so that looking
// up an exact str compares strs only.
bool str_keys_only(PyObject* d);

// The instance dict of `o` (a new reference) when lookups in it run no Python
// code; empty otherwise (no error set).
inline ref plain_dict(PyObject* o) {
    PyObject* d = instance_dict(o);
    if (!d || !PyDict_CheckExact(d) || !str_keys_only(d)) return {};
    return ref::borrow(d);
}

// A lookup of the interned exact str `key` in a plain dict: a new reference,
// or empty when missing.
inline ref plain_get(PyObject* dict, PyObject* key) {
    PyObject* v = PyDict_GetItemWithError(dict, key);
    if (!v && PyErr_Occurred()) throw_error();
    return ref::borrow(v);
}

// Equality of two exact strs, without the generic comparison protocol.
inline bool exact_str_equal(PyObject* a, PyObject* b) {
    if (a == b) return true;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(a);
    if (n != PyUnicode_GET_LENGTH(b) || PyUnicode_KIND(a) != PyUnicode_KIND(b)) return false;
    return memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), size_t(n) * PyUnicode_KIND(a)) == 0;
}

// Whether the exact list or tuple `seq` holds, in order, the very tokens
// the presence scan remembers (state.scan_snapshot): exact strs, all.
inline bool remembered_tokens(module_state& st, PyObject* seq) {
    PyObject* last = st.scan_snapshot;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    return last && n && PyTuple_GET_SIZE(last) == n &&
           memcmp(PySequence_Fast_ITEMS(seq), &PyTuple_GET_ITEM(last, 0), size_t(n) * sizeof(PyObject*)) == 0;
}

// `item in seq` for an exact str and an exact list or tuple, while the host
// would compare only exact strs (it stops at the first equal item): 1 or 0;
// -1 when it would compare something else (the host's test decides then).
inline int plain_contains(PyObject* seq, PyObject* item) {
    if (!PyUnicode_CheckExact(item) || (!PyList_CheckExact(seq) && !PyTuple_CheckExact(seq))) return -1;
    PyObject** items = PySequence_Fast_ITEMS(seq);
    for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(seq); i < n; ++i) {
        if (!PyUnicode_CheckExact(items[i])) return -1;
        if (exact_str_equal(items[i], item)) return 1;
    }
    return 0;
}

// Whether every item of the tuple `tuple` is an exact str.
inline bool all_exact_strs(PyObject* tuple) {
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(tuple); i < n; ++i)
        if (!PyUnicode_CheckExact(PyTuple_GET_ITEM(tuple, i))) return false;
    return true;
}

// Whether the host's truth test of `o` runs no Python code: the exact
// built-in types whose truth is their size or value.
inline bool plain_truth(PyObject* o) {
    return o == Py_None || PyBool_Check(o) || PyLong_CheckExact(o) || PyUnicode_CheckExact(o) ||
           PyTuple_CheckExact(o) || PyList_CheckExact(o) || PyDict_CheckExact(o);
}

}  // namespace tamsel
