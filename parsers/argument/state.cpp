// Parse state of an argument: the read-only properties, the usage text and
// the guard through which the properties refuse writes.
#include "argument/singlet.hpp"
#include "module/errors.hpp"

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
    ref notations = get_attr(self, st.s.notations);
    ref capture = get_attr(self, st.s.capture_type);
    const Py_ssize_t count = check_size(PyObject_Size(notations.get()));
    enum { boolean, single, other } kind;
    if (equals(capture.get(), st.s.boolean))
        kind = boolean;
    else if (equals(capture.get(), st.s.single))
        kind = single;
    else
        kind = other;

    if (count == 1) {
        ref it = ref::steal(PyObject_GetIter(notations.get()));
        ref n = ref::steal_or_null(PyIter_Next(it.get()));
        if (!n) {
            if (PyErr_Occurred()) throw_error();
            PyErr_SetString(PyExc_IndexError, "tuple index out of range");
            throw_error();
        }
        static const char* const closing[] = {" ]", " [VALUE] ]", " [...] ]"};
        ref head = new_str("[ ");
        ref text = ref::steal(PyUnicode_Concat(head.get(), n.get()));
        ref tail = new_str(closing[kind]);
        return ref::steal(PyUnicode_Concat(text.get(), tail.get()));
    }

    static const char* const closing[] = {"]", " [VALUE]]", " [...]]"};
    ref pieces = ref::steal(PyList_New(0));
    ref open = new_str("["), close = new_str(closing[kind]);
    check_int(PyList_Append(pieces.get(), ref(new_str("[ ")).get()));
    ref it = ref::steal(PyObject_GetIter(notations.get()));
    while (ref n = ref::steal_or_null(PyIter_Next(it.get()))) {
        ref text = ref::steal(PyObject_Format(n.get(), st.s.empty));
        check_int(PyList_Append(pieces.get(), open.get()));
        check_int(PyList_Append(pieces.get(), text.get()));
        check_int(PyList_Append(pieces.get(), close.get()));
    }
    if (PyErr_Occurred()) throw_error();
    check_int(PyList_Append(pieces.get(), ref(new_str(" ]")).get()));
    return ref::steal(PyUnicode_Join(st.s.empty, pieces.get()));
}

}  // namespace tamsel::argument
