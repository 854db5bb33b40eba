// Tests that let hot paths skip the generic attribute and call protocols.
//
// An object qualifies when it is an instance of exactly one of our classes
// whose namespace is unchanged since import: then its properties and
// operations are ours (properties are data descriptors, so instance
// attributes cannot shadow them; methods are checked per instance), and the
// attributes our operations store are plain entries of its instance dict.
// Everything else takes the general path.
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

// The instance dict of `o`, or NULL (no error set) when it has none.
inline PyObject* instance_dict(PyObject* o) {
    PyObject** slot = _PyObject_GetDictPtr(o);
    if (!slot) {
        PyErr_Clear();
        return nullptr;
    }
    return *slot;
}

// A plain instance-dict read that never runs Python code: `key` is an exact
// interned str. Returns a borrowed pointer or NULL (no error set).
inline PyObject* dict_get(PyObject* dict, PyObject* key) {
    PyObject* v = PyDict_GetItemWithError(dict, key);
    if (!v && PyErr_Occurred()) PyErr_Clear();
    return v;
}

// Equality of two exact strs, without the generic comparison protocol.
inline bool exact_str_equal(PyObject* a, PyObject* b) {
    if (a == b) return true;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(a);
    if (n != PyUnicode_GET_LENGTH(b) || PyUnicode_KIND(a) != PyUnicode_KIND(b)) return false;
    return memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), size_t(n) * PyUnicode_KIND(a)) == 0;
}

}  // namespace tamsel

namespace tamsel {

// Plain instance attributes of `self` (settings and parse state): straight on
// its instance dict when `direct` (an exact instance of one of our unmodified
// classes, which define none of these names, so the dict is where the generic
// protocol would read and write them), through the generic protocol otherwise.
class record {
public:
    record(PyObject* self, bool direct) : self_(self) {
        if (direct) dict_ = ref::steal(PyObject_GenericGetDict(self, nullptr));
    }

    bool direct() const { return bool(dict_); }

    ref get(PyObject* name) const {
        if (dict_) {
            if (PyObject* v = PyDict_GetItemWithError(dict_.get(), name)) return ref::borrow(v);
            if (PyErr_Occurred()) throw_error();
        }
        // Missing: let the generic protocol raise the host's own error.
        return ref::steal(PyObject_GetAttr(self_, name));
    }

    ref get_optional(PyObject* name) const {
        if (!dict_) return get_optional_attr(self_, name);
        PyObject* v = PyDict_GetItemWithError(dict_.get(), name);
        if (!v && PyErr_Occurred()) throw_error();
        return ref::borrow(v);
    }

    bool has(PyObject* name) const { return bool(get_optional(name)); }

    void set(PyObject* name, PyObject* value) const {
        if (dict_)
            check_int(PyDict_SetItem(dict_.get(), name, value));
        else
            set_attr(self_, name, value);
    }

    void del(PyObject* name) const {
        if (dict_)
            check_int(PyDict_DelItem(dict_.get(), name));
        else
            del_attr(self_, name);
    }

private:
    PyObject* self_;
    ref dict_;
};

}  // namespace tamsel
