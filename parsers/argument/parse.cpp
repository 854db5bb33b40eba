// Parsing one argument: its value for each capture type, with the boundaries
// given by the reference objects.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

namespace {

[[noreturn]] void raise_expects(module_state& st, PyObject* self, const char* tail) {
    ref notation = get_attr(self, st.s.notation_p);
    ref text = str_of(notation.get());
    ref message = ref::steal(PyUnicode_FromFormat("'%U' %s", text.get(), tail));
    raise_with(st.parse_error, message.get());
}

ref default_or_none(module_state& st, PyObject* self) {
    ref value = get_optional_attr(self, st.s.default_);
    return value ? value : py_none();
}

// The smallest item of a non-empty tuple, as the host's min() picks it.
ref smallest(PyObject* items) {
    ref best = ref::borrow(PyTuple_GET_ITEM(items, 0));
    for (Py_ssize_t i = 1, n = PyTuple_GET_SIZE(items); i < n; ++i) {
        ref item = ref::borrow(PyTuple_GET_ITEM(items, i));
        if (check_int(PyObject_RichCompareBool(item.get(), best.get(), Py_LT))) best = item;
    }
    return best;
}

ref parse_single(module_state& st, PyObject* self, PyObject* refs, bool raise_errors) {
    const Py_ssize_t nrefs = PyTuple_GET_SIZE(refs);
    if (nrefs == 0) {
        if (raise_errors) raise_with(st.parse_error, "a reference is required for parsing capture-type='single'.");
        return py_none();
    }
    ref candidate;
    {
        ref list = get_attr(self, st.s.reference);
        ref index = get_attr(self, st.s.index_p);
        ref one = ref::steal(PyLong_FromLong(1));
        ref next = ref::steal(PyNumber_Add(index.get(), one.get()));
        candidate = ref::steal_or_null(PyObject_GetItem(list.get(), next.get()));
        if (!candidate) {
            if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw_error();
            PyErr_Clear();
        }
    }
    if (candidate && !value_search(st, &PyTuple_GET_ITEM(refs, 0), nrefs, candidate.get())) return candidate;
    if (raise_errors) raise_expects(st, self, "expects a value.");
    return py_none();
}

ref parse_auto(module_state& st, PyObject* self, PyObject* refs, bool raise_errors) {
    const Py_ssize_t nrefs = PyTuple_GET_SIZE(refs);
    if (nrefs == 0 && raise_errors)
        raise_with(st.parse_error, "a reference is required for parsing capture-type='auto'.");
    ref end;
    if (nrefs) {
        ref index = get_attr(self, st.s.index_p);
        ref found = index_search(st, &PyTuple_GET_ITEM(refs, 0), nrefs, index.get());
        if (PyTuple_GET_SIZE(found.get())) end = smallest(found.get());
    }
    ref list = get_attr(self, st.s.reference);
    if (!end) end = ref::steal(PyLong_FromSsize_t(check_size(PyObject_Size(list.get()))));
    ref index = get_attr(self, st.s.index_p);
    ref one = ref::steal(PyLong_FromLong(1));
    ref start = ref::steal(PyNumber_Add(index.get(), one.get()));
    ref bounds = ref::steal(PySlice_New(start.get(), end.get(), nullptr));
    ref values = ref::steal(PyObject_GetItem(list.get(), bounds.get()));
    if (!truthy(values.get())) raise_expects(st, self, "expects atleast one value.");
    if (!PyUnicode_Check(values.get()) && is_iterable(st, values.get())) {
        if (check_size(PyObject_Size(values.get())) > 1) return ref::steal(PySequence_Tuple(values.get()));
        return ref::steal(PySequence_GetItem(values.get(), 0));
    }
    return values;
}

}  // namespace

ref parse(module_state& st, call_args a) {
    PyObject* self = a[0];
    PyObject* refs = a.varargs;
    ref capture = ref::borrow(a[1]);
    if (capture.get() == Py_None) capture = get_attr(self, st.s.capture_type);
    {
        ref present = get_attr(self, st.s.present_p);
        if (!truthy(present.get())) return default_or_none(st, self);
    }
    if (equals(capture.get(), st.s.boolean)) return get_attr(self, st.s.present_p);
    if (equals(capture.get(), st.s.single)) return parse_single(st, self, refs, truthy(a[2]));
    if (equals(capture.get(), st.s.auto_)) return parse_auto(st, self, refs, truthy(a[2]));
    return py_none();
}

}  // namespace tamsel::argument
