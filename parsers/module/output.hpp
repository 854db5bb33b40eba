// Printing through the host's `print`, and the small text helpers the help
// screens share.
#pragma once

#include "module/handle.hpp"

namespace tamsel {

// print(text): looked up in the builtins at each call, as Python code would.
inline void print_line(PyObject* text) {
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (!builtins) throw_error();
    PyObject* print = PyDict_GetItemWithError(builtins, ref(new_str("print")).get());
    if (!print) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'print' is not defined");
        throw_error();
    }
    ref keep = ref::borrow(print);
    call(keep.get(), text);
}

// text.ljust(width)
inline ref ljust(PyObject* text, Py_ssize_t width) {
    return ref::steal(PyObject_CallMethod(text, "ljust", "n", width));
}

// "".join("[" + h + "]" for h in items)
inline ref bracketed(PyObject* items) {
    ref pieces = ref::steal(PyList_New(0));
    ref open = new_str("["), close = new_str("]");
    ref it = ref::steal(PyObject_GetIter(items));
    while (ref item = ref::steal_or_null(PyIter_Next(it.get()))) {
        ref piece = ref::steal(PyUnicode_Concat(open.get(), item.get()));
        piece = ref::steal(PyUnicode_Concat(piece.get(), close.get()));
        check_int(PyList_Append(pieces.get(), piece.get()));
    }
    if (PyErr_Occurred()) throw_error();
    ref empty = new_str("");
    return ref::steal(PyUnicode_Join(empty.get(), pieces.get()));
}

}  // namespace tamsel
