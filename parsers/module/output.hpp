// Printing through the host's `print`, and the small text helpers the help
// screens share.
#pragma once

#include "module/handle.hpp"

namespace tamsel {

// The host's `print`, found in the builtins once per help text.
class printer {
public:
    printer() {
        PyObject* builtins = PyEval_GetBuiltins();  // borrowed
        if (!builtins) throw_error();
        ref key = new_str("print");
        PyObject* print = PyDict_GetItemWithError(builtins, key.get());
        if (!print) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'print' is not defined");
            throw_error();
        }
        print_ = ref::borrow(print);
    }

    // print(*items)
    void operator()(std::initializer_list<PyObject*> items) const {
        PyObject* args[max_items];
        if (items.size() > max_items) {
            PyErr_SetString(PyExc_SystemError, "tamsel.parsers: too many items for one print");
            throw_error();
        }
        size_t n = 0;
        for (PyObject* item : items) args[n++] = item;
        ref result = ref::steal(PyObject_Vectorcall(print_.get(), args, n, nullptr));
    }

    void line(PyObject* text) const { (*this)({text}); }

private:
    static constexpr size_t max_items = 8;
    ref print_;
};

// Help-screen geometry: a notation column is padded to the longest notation
// plus `column_gap`; a group's usage lines start after "usage:   " + the
// application name + a blank, that is its length plus `usage_prefix`.
constexpr Py_ssize_t column_gap = 3;
constexpr Py_ssize_t usage_prefix = 11;

// A value as a str piece of a printed line: a str as it is (concatenation
// takes its characters), anything else in its text form, as print shows it.
inline ref text_of(PyObject* o) { return PyUnicode_Check(o) ? ref::borrow(o) : str_of(o); }

// sep.join(str(item) for item in items): each item in its text form.
inline ref joined_text(PyObject* sep, PyObject* items) {
    // A tuple of the items: converting one may run code that changes a list.
    ref seq = ref::steal(PySequence_Tuple(items));
    const Py_ssize_t n = PyTuple_GET_SIZE(seq.get());
    bool all_str = true;
    for (Py_ssize_t i = 0; i < n && all_str; ++i) all_str = PyUnicode_Check(PyTuple_GET_ITEM(seq.get(), i));
    if (all_str) return ref::steal(PyUnicode_Join(sep, seq.get()));
    ref texts = ref::steal(PyTuple_New(n));
    for (Py_ssize_t i = 0; i < n; ++i)
        PyTuple_SET_ITEM(texts.get(), i, text_of(PyTuple_GET_ITEM(seq.get(), i)).release());
    return ref::steal(PyUnicode_Join(sep, texts.get()));
}

// text.ljust(width), for a str.
inline ref ljust(PyObject* text, Py_ssize_t width) {
    if (!PyUnicode_Check(text)) return ref::steal(PyObject_CallMethod(text, "ljust", "n", width));
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    if (n >= width) {
        if (PyUnicode_CheckExact(text)) return ref::borrow(text);
        return ref::steal(PyObject_CallMethod(text, "ljust", "n", width));
    }
    Py_UCS4 maxchar = PyUnicode_MAX_CHAR_VALUE(text);
    if (maxchar < ' ') maxchar = ' ';
    ref out = ref::steal(PyUnicode_New(width, maxchar));
    if (PyUnicode_CopyCharacters(out.get(), 0, text, 0, n) < 0) throw_error();
    if (PyUnicode_Fill(out.get(), n, width - n, ' ') < 0) throw_error();
    return out;
}

// "".join("[" + str(h) + "]" for h in items)
inline ref bracketed(PyObject* items) {
    ref pieces = ref::steal(PyList_New(0));
    ref open = new_str("["), close = new_str("]");
    ref it = ref::steal(PyObject_GetIter(items));
    while (ref item = ref::steal_or_null(PyIter_Next(it.get()))) {
        ref text = PyUnicode_Check(item.get()) ? item : str_of(item.get());
        ref piece = ref::steal(PyUnicode_Concat(open.get(), text.get()));
        piece = ref::steal(PyUnicode_Concat(piece.get(), close.get()));
        check_int(PyList_Append(pieces.get(), piece.get()));
    }
    if (PyErr_Occurred()) throw_error();
    ref empty = new_str("");
    return ref::steal(PyUnicode_Join(empty.get(), pieces.get()));
}

}  // namespace tamsel
