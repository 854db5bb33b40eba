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
    return Py_TYPE(o) == reinterpret_cast<PyTypeObject*>(st.singlets) &&
           pristine_class(st.singlets, st.singlets_tag);
}

// Whether the descriptors recorded in `parts` (flat groups of four: the
// descriptor and the functions it held when the class was built) still hold
// them. The layouts read here are those of the host's property and
// staticmethod objects; `layouts_verified` says that module initialisation
// found them as expected, otherwise nothing counts as intact.
bool parts_intact(PyObject* parts);

inline bool intact_singlet(module_state& st) {
    return pristine_class(st.singlet, st.singlet_tag) && parts_intact(st.singlet_parts);
}

inline bool intact_singlets(module_state& st) {
    return pristine_class(st.singlets, st.singlets_tag) && parts_intact(st.singlets_parts);
}

// Records the descriptors of a freshly built class for `parts_intact`.
ref snapshot_parts(PyObject* cls);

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

// Whether the host's truth test of `o` runs no Python code: the exact
// built-in types whose truth is their size or value.
inline bool plain_truth(PyObject* o) {
    return o == Py_None || PyBool_Check(o) || PyLong_CheckExact(o) || PyUnicode_CheckExact(o) ||
           PyTuple_CheckExact(o) || PyList_CheckExact(o) || PyDict_CheckExact(o);
}

// Whether `self.<name>` resolves to the class's own entry: `self` is an
// exact, unmodified instance of `cls` whose instance dict does not shadow it.
inline bool own_method(module_state& st, PyObject* self, PyObject* name) {
    const bool exact = Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(st.singlet)
                           ? pristine_class(st.singlet, st.singlet_tag)
                           : Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(st.singlets) &&
                                 pristine_class(st.singlets, st.singlets_tag);
    if (!exact) return false;
    PyObject* d = instance_dict(self);
    if (!d) return true;
    ref dict = plain_dict(self);
    if (!dict) return false;
    return !plain_get(dict.get(), name);
}

}  // namespace tamsel

namespace tamsel {

// Plain instance attributes of `self` (settings and parse state): straight on
// its instance dict while it is an exact instance of `cls` (one of our
// classes, which define none of these names) and its class is unmodified,
// through the generic protocol otherwise. Both the test and the dict are
// taken afresh at every access, since any Python code run in between may
// have changed the class or replaced the dict.
class record {
public:
    record(module_state& st, PyObject* self, PyObject* cls) : self_(self), cls_(cls), st_(st) {}

    ref get(PyObject* name) const {
        if (ref d = dict()) {
            if (PyObject* v = PyDict_GetItemWithError(d.get(), name)) return ref::borrow(v);
            if (PyErr_Occurred()) throw_error();
        }
        // Missing: let the generic protocol raise the host's own error.
        return ref::steal(PyObject_GetAttr(self_, name));
    }

    ref get_optional(PyObject* name) const {
        ref d = dict();
        if (!d) return get_optional_attr(self_, name);
        PyObject* v = PyDict_GetItemWithError(d.get(), name);
        if (!v && PyErr_Occurred()) throw_error();
        return ref::borrow(v);
    }

    bool has(PyObject* name) const { return bool(get_optional(name)); }

    void set(PyObject* name, PyObject* value) const {
        if (ref d = dict())
            check_int(PyDict_SetItem(d.get(), name, value));
        else
            set_attr(self_, name, value);
    }

    void del(PyObject* name) const {
        if (ref d = dict())
            check_int(PyDict_DelItem(d.get(), name));
        else
            del_attr(self_, name);
    }

private:
    // The instance dict when the direct route applies now; its lookups with
    // our interned names may still compare other keys (and so run code), but
    // only as the generic protocol would.
    ref dict() const {
        if (!cls_ || Py_TYPE(self_) != reinterpret_cast<PyTypeObject*>(cls_)) return {};
        const unsigned int tag = cls_ == st_.singlet ? st_.singlet_tag : st_.singlets_tag;
        if (!pristine_class(cls_, tag)) return {};
        return ref::steal(PyObject_GenericGetDict(self_, nullptr));
    }

    PyObject* self_;
    PyObject* cls_;
    module_state& st_;
};

}  // namespace tamsel
