// Parse state of an argument: the read-only properties, the usage text and
// the guard through which the properties refuse writes.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/output.hpp"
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

namespace {

// The usage text of an argument whose notations are a tuple of exact strs:
// "[ " + "[n1 ...][n2 ...]" + " ]", or "[ n ... ]" for a single notation,
// written into one allocation.
ref plain_usage(module_state& st, PyObject* notations, int kind) {
    const Py_ssize_t n = PyTuple_GET_SIZE(notations);
    if (n == 1) {
        PyObject* closing[] = {st.s.close_usage, st.s.value_usage_end, st.s.many_usage_end};
        return text_builder().add(st.s.open_usage).add(PyTuple_GET_ITEM(notations, 0)).add(closing[kind]).build();
    }
    PyObject* closing[] = {st.s.rbracket, st.s.value_piece_end, st.s.many_piece_end};
    PyObject* end = closing[kind];
    Py_ssize_t length = PyUnicode_GET_LENGTH(st.s.open_usage) + PyUnicode_GET_LENGTH(st.s.close_usage);
    Py_UCS4 maxchar = 0x7f;
    const Py_ssize_t per_piece = PyUnicode_GET_LENGTH(st.s.lbracket) + PyUnicode_GET_LENGTH(end);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(notations, i);
        if (PyUnicode_GET_LENGTH(item) > PY_SSIZE_T_MAX / 2 - length - per_piece) {
            PyErr_NoMemory();
            throw_error();
        }
        length += PyUnicode_GET_LENGTH(item) + per_piece;
        if (PyUnicode_MAX_CHAR_VALUE(item) > maxchar) maxchar = PyUnicode_MAX_CHAR_VALUE(item);
    }
    ref out = ref::steal(PyUnicode_New(length, maxchar));
    Py_ssize_t at = 0;
    auto put = [&](PyObject* text) {
        put_text(out.get(), at, text);
        at += PyUnicode_GET_LENGTH(text);
    };
    put(st.s.open_usage);
    for (Py_ssize_t i = 0; i < n; ++i) {
        put(st.s.lbracket);
        put(PyTuple_GET_ITEM(notations, i));
        put(end);
    }
    put(st.s.close_usage);
    return out;
}

}  // namespace

ref plain_usage_text(module_state& st, PyObject* notations, PyObject* capture) {
    if (!PyTuple_CheckExact(notations) || !PyTuple_GET_SIZE(notations) || !all_exact_strs(notations) ||
        !PyUnicode_CheckExact(capture))
        return {};
    const int kind = exact_str_equal(capture, st.s.boolean) ? 0 : exact_str_equal(capture, st.s.single) ? 1 : 2;
    return plain_usage(st, notations, kind);
}

ref usage_get(module_state& st, call_args a) {
    PyObject* self = a[0];
    const record r(st, self, st.singlet);
    ref notations = r.get(st.s.notations);
    ref capture = r.get(st.s.capture_type);
    if (ref text = plain_usage_text(st, notations.get(), capture.get())) return text;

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
