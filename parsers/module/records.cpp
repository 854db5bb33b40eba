#include "module/records.hpp"

namespace tamsel {

bool is_iterable(module_state& st, PyObject* o) {
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o) || PyUnicode_CheckExact(o) || PyDict_CheckExact(o))
        return true;
    ref iterable = ref::borrow(st.typing_iterable);
    return check_int(PyObject_IsInstance(o, iterable.get())) != 0;
}

bool all_str_items(PyObject* o, ref* replacement) {
    if (PyTuple_CheckExact(o)) {
        for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(o); i < n; ++i)
            if (!PyUnicode_Check(PyTuple_GET_ITEM(o, i))) return false;
        return true;
    }
    if (PyUnicode_CheckExact(o)) return true;
    if (PyList_CheckExact(o)) {
        // Type tests run no Python code, so the list cannot change under us.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i)
            if (!PyUnicode_Check(PyList_GET_ITEM(o, i))) return false;
        return true;
    }
    ref it = ref::steal(PyObject_GetIter(o));
    const bool one_shot = it.get() == o;
    ref walked;
    if (one_shot) walked = ref::steal(PyList_New(0));
    bool ok = true;
    while (true) {
        ref item = ref::steal_or_null(PyIter_Next(it.get()));
        if (!item) {
            if (PyErr_Occurred()) throw_error();
            break;
        }
        if (one_shot) check_int(PyList_Append(walked.get(), item.get()));
        if (!PyUnicode_Check(item.get())) {
            ok = false;
            break;
        }
    }
    if (one_shot && replacement) *replacement = ref::steal(PyList_AsTuple(walked.get()));
    return ok;
}

ref slice_from(PyObject* seq, PyObject* start) {
    if ((PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) && PyLong_Check(start)) {
        int overflow = 0;
        Py_ssize_t from = PyLong_AsLongLongAndOverflow(start, &overflow);
        if (!overflow && !(from == -1 && PyErr_Occurred())) {
            const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
            if (from < 0) from = from + n < 0 ? 0 : from + n;
            if (from > n) from = n;
            return ref::steal(PyList_CheckExact(seq) ? PyList_GetSlice(seq, from, n) : PyTuple_GetSlice(seq, from, n));
        }
        PyErr_Clear();
    }
    ref s = ref::steal(PySlice_New(start, nullptr, nullptr));
    return ref::steal(PyObject_GetItem(seq, s.get()));
}

}  // namespace tamsel
