// `record`: the settings and parse state of one object, read and written
// straight on its instance dict where that is what the generic protocol does.
#pragma once

#include "module/fastpath.hpp"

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
