// Parse state of an argument: the read-only properties, the usage text and
// the guard through which the properties refuse writes.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/record.hpp"
#include "module/shared_ops.hpp"

namespace tamsel::argument {

ref readonly_get(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "No attribute named __readonly__ found for singlet class.");
}

ref readonly_set(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlet class are read-only and doesn't support assignment.");
}

ref readonly_del(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlet class are read-only and doesn't support deletion.");
}

ref guarded_set(module_state& st, call_args a) {
    set_attr(a[0], st.s.readonly_p, a[1]);
    return py_none();
}

ref guarded_del(module_state& st, call_args a) {
    del_attr(a[0], st.s.readonly_p);
    return py_none();
}

ref present_get(module_state& st, call_args a) { return get_attr(a[0], st.s.ispresent); }

ref notpresent_get(module_state& st, call_args a) {
    ref present = get_attr(a[0], st.s.present_p);
    return py_bool(!truthy(present.get()));
}

ref notation_get(module_state& st, call_args a) {
    ref found = get_optional_attr(a[0], st.s.notation_in_ref);
    return found ? found : ref::borrow(st.s.empty);
}

ref index_get(module_state& st, call_args a) {
    ref found = get_optional_attr(a[0], st.s.index_in_ref);
    return found ? found : ref::steal(PyLong_FromLong(-1));
}

ref usage_get(module_state& st, call_args a) {
    PyObject* self = a[0];
    const record r(st, self, st.singlet);
    ref notations = r.get(st.s.notations);
    ref capture = r.get(st.s.capture_type);
    const Py_ssize_t count = check_size(PyObject_Size(notations.get()));
    enum { boolean, single, other };
    const int kind = equals(capture.get(), st.s.boolean)  ? boolean
                     : equals(capture.get(), st.s.single) ? single
                                                          : other;

    if (count == 1) {
        ref it = ref::steal(PyObject_GetIter(notations.get()));
        ref n = ref::steal_or_null(PyIter_Next(it.get()));
        if (!n) {
            if (PyErr_Occurred()) throw_error();
            PyErr_SetString(PyExc_IndexError, "tuple index out of range");
            throw_error();
        }
        PyObject* closing[] = {st.s.close_usage, st.s.value_usage_end, st.s.many_usage_end};
        ref text = concat2(st.s.open_usage, n.get());
        return concat2(text.get(), closing[kind]);
    }

    PyObject* closing[] = {st.s.rbracket, st.s.value_piece_end, st.s.many_piece_end};
    ref pieces = ref::steal(PyList_New(0));
    check_int(PyList_Append(pieces.get(), st.s.open_usage));
    ref it = ref::steal(PyObject_GetIter(notations.get()));
    while (ref n = ref::steal_or_null(PyIter_Next(it.get()))) {
        ref text = PyUnicode_CheckExact(n.get()) ? n : ref::steal(PyObject_Format(n.get(), st.s.empty));
        check_int(PyList_Append(pieces.get(), st.s.lbracket));
        check_int(PyList_Append(pieces.get(), text.get()));
        check_int(PyList_Append(pieces.get(), closing[kind]));
    }
    if (PyErr_Occurred()) throw_error();
    check_int(PyList_Append(pieces.get(), st.s.close_usage));
    return ref::steal(PyUnicode_Join(st.s.empty, pieces.get()));
}

}  // namespace tamsel::argument
