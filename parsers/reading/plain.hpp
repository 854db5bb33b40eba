// The one test of "reading this runs no code".
//
// `o.name`, for any attribute name the library reads, is read without the
// generic protocol only when doing so is exactly what the protocol would do
// and runs no code:
//  * class: `o` is an instance of `singlet` or `singlets`, or of a subclass
//    that overrides none of the names the library reads and whose instances
//    are true without asking; its attribute access is the generic one, its
//    `__class__` is object's own; and our class is unmodified since import:
//    its namespace was not assigned to (version tag) and its properties and
//    static methods still hold the functions they were built with (host.hpp).
//  * instance: the instance dict is an exact dict of exact-str keys, so a
//    lookup compares strs only; for a name our class answers with a method,
//    a static method or a class attribute, the dict does not shadow it.
// Every answer is valid only until code may have run; `verdicts` hold the
// class part for one context and are emptied with everything else it knew.
#pragma once

#include "module/state.hpp"

#include <cstring>
#include <vector>

namespace tamsel::reading {

enum class kind : unsigned char { none, singlet, singlets };

// What the class part answered for the types met since the last door.
struct verdicts {
    signed char singlet_intact = -1;
    signed char singlets_intact = -1;
    std::vector<std::pair<PyTypeObject*, kind>> types;
    void clear() noexcept {
        singlet_intact = singlets_intact = -1;
        types.clear();
    }
};

// The class part of the test.
kind kind_of(module_state& st, PyObject* o, verdicts& v);

// The instance dict of `o` (borrowed), or NULL when it has none.
PyObject* instance_dict(PyObject* o) noexcept;

// Whether every key of the exact dict `d` is an exact str.
bool str_keys(PyObject* d) noexcept;

// The instance dict of `o` when a lookup of an exact str in it runs no code;
// empty otherwise.
ref plain_dict(PyObject* o);

// A lookup of the exact str `key` in a plain dict: a new reference, or empty.
inline ref plain_get(PyObject* dict, PyObject* key) {
    PyObject* v = PyDict_GetItemWithError(dict, key);
    if (!v && PyErr_Occurred()) throw_error();
    return ref::borrow(v);
}

// setdefault on a dict the operation made itself, whose keys are exact strs,
// with an exact-str key: no code runs.
inline void plain_setdefault(PyObject* dict, PyObject* key, PyObject* value) {
#if PY_VERSION_HEX >= 0x030D0000
    // (not PyDict_SetDefault: on 3.13 an allocation failing inside it leaves
    // the dict unfit to be freed)
    if (!plain_get(dict, key)) check_int(PyDict_SetItem(dict, key, value));
#else
    if (!PyDict_SetDefault(dict, key, value)) throw_error();
#endif
}

// Whether the class attribute `name` of our class `cls` is still the entry we
// built (the class unmodified, and a property or static method intact).
bool own_class_entry(module_state& st, PyObject* cls, PyObject* name);

// Records the descriptors of a freshly built class (module initialisation).
ref snapshot_parts(PyObject* cls);
// Whether our class `cls` (singlet or singlets) is unmodified since import.
bool class_intact(module_state& st, PyObject* cls);

inline bool pristine_class(PyObject* cls, unsigned int tag) {
    return tag != 0 && reinterpret_cast<PyTypeObject*>(cls)->tp_version_tag == tag;
}

// Equality of two exact strs, without the comparison protocol.
inline bool exact_str_equal(PyObject* a, PyObject* b) {
    if (a == b) return true;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(a);
    if (n != PyUnicode_GET_LENGTH(b) || PyUnicode_KIND(a) != PyUnicode_KIND(b)) return false;
    return memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), size_t(n) * PyUnicode_KIND(a)) == 0;
}

// Whether the host's truth test of `o` runs no code.
inline bool plain_truth(PyObject* o) {
    return o == Py_None || PyBool_Check(o) || PyLong_CheckExact(o) || PyUnicode_CheckExact(o) ||
           PyTuple_CheckExact(o) || PyList_CheckExact(o) || PyDict_CheckExact(o);
}

// The hash of an exact str (no code runs for one).
inline Py_hash_t exact_str_hash(PyObject* s) {
    const Py_hash_t h = PyObject_Hash(s);
    if (h == -1) throw_error();
    return h;
}

// Whether every item of the tuple `t` is an exact str.
inline bool all_exact_strs(PyObject* t) {
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(t); i < n; ++i)
        if (!PyUnicode_CheckExact(PyTuple_GET_ITEM(t, i))) return false;
    return true;
}

// Whether the exact int `o` fits a Py_ssize_t; `*out` gets it.
inline bool small_int(PyObject* o, Py_ssize_t* out) {
    if (!PyLong_CheckExact(o)) return false;
    const Py_ssize_t v = PyLong_AsSsize_t(o);
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    *out = v;
    return true;
}

// Whether walking `o` (len, items, iteration) runs no code: an exact list,
// tuple or str, or a list or tuple subclass that keeps their iteration and
// length.
bool plain_sequence(PyObject* o) noexcept;

}  // namespace tamsel::reading
