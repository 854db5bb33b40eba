// Reference search: whether a token is a notation of a present argument among
// the reference objects, and where present arguments stand after a position.
// Groups among the reference objects count with all their members.
#include "argument/singlet.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

namespace {

// Bounds the descent through nested groups (a group can be put into its own
// collection).
struct nesting_guard : recursion_guard {
    nesting_guard() : recursion_guard(" while searching nested groups") {}
};

void index_search_into(module_state& st, PyObject* const* objects, Py_ssize_t count, PyObject* index_to_check,
                       PyObject* out) {
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* obj = objects[i];
        if (is_singlet(st, obj)) {
            ref present = get_attr(obj, st.s.present_p);
            if (!truthy(present.get())) continue;
            ref index = get_attr(obj, st.s.index_p);
            if (check_int(PyObject_RichCompareBool(index.get(), index_to_check, Py_GT)))
                check_int(PyList_Append(out, index.get()));
        } else if (is_singlets(st, obj)) {
            ref members = collection_values(st, obj);
            ref found;
            {
                nesting_guard guard;
                found = index_search(st, PySequence_Fast_ITEMS(members.get()), PyList_GET_SIZE(members.get()),
                                     index_to_check);
            }
            for (Py_ssize_t k = 0, n = PyTuple_GET_SIZE(found.get()); k < n; ++k) {
                PyObject* index = PyTuple_GET_ITEM(found.get(), k);
                if (!contains(out, index)) check_int(PyList_Append(out, index));
            }
        }
    }
}

}  // namespace

ref collection_values(module_state& st, PyObject* group) {
    ref collection = get_attr(group, st.s.collection);
    if (PyDict_CheckExact(collection.get())) return ref::steal(PyDict_Values(collection.get()));
    ref values = ref::steal(PyObject_CallMethodNoArgs(collection.get(), st.s.values));
    return ref::steal(PySequence_List(values.get()));
}

bool value_search(module_state& st, PyObject* const* objects, Py_ssize_t count, PyObject* value) {
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* obj = objects[i];
        if (is_singlet(st, obj)) {
            ref present = get_attr(obj, st.s.present_p);
            if (!truthy(present.get())) continue;
            ref notations = get_attr(obj, st.s.notations);
            if (contains(notations.get(), value)) return true;
        } else if (is_singlets(st, obj)) {
            ref members = collection_values(st, obj);
            nesting_guard guard;
            if (value_search(st, PySequence_Fast_ITEMS(members.get()), PyList_GET_SIZE(members.get()), value))
                return true;
        }
    }
    return false;
}

ref index_search(module_state& st, PyObject* const* objects, Py_ssize_t count, PyObject* index_to_check) {
    ref out = ref::steal(PyList_New(0));
    index_search_into(st, objects, count, index_to_check, out.get());
    return ref::steal(PyList_AsTuple(out.get()));
}

ref value_in_reference(module_state& st, call_args a) {
    PyObject* refs = a.varargs;
    return py_bool(value_search(st, &PyTuple_GET_ITEM(refs, 0), PyTuple_GET_SIZE(refs), a[0]));
}

ref indices_of_reference(module_state& st, call_args a) {
    PyObject* refs = a.varargs;
    return index_search(st, &PyTuple_GET_ITEM(refs, 0), PyTuple_GET_SIZE(refs), a[0]);
}

}  // namespace tamsel::argument
