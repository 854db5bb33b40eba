// Printing through the host's `print`, and the small text helpers the help
// screens share.
#pragma once

#include "module/handle.hpp"

#include <cstring>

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

// Writes the characters of the str `text` into the fresh str `out` at `at`;
// `out` was made wide enough for them.
inline void put_text(PyObject* out, Py_ssize_t at, PyObject* text) {
    const int kind = PyUnicode_KIND(out);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    if (PyUnicode_KIND(text) == kind)
        memcpy(static_cast<char*>(PyUnicode_DATA(out)) + at * kind, PyUnicode_DATA(text), size_t(n) * size_t(kind));
    else if (PyUnicode_CopyCharacters(out, at, text, 0, n) < 0)
        throw_error();
}

// One str made of str pieces and runs of blanks, written into a single
// allocation: what `a + b + ...` and `ljust` give, without the intermediate
// strs. Pieces are borrowed and must be str (subclasses give their
// characters, as concatenation takes them); reading them runs no code.
class text_builder {
public:
    static constexpr size_t max_pieces = 8;

    text_builder& add(PyObject* text) {
        push({text, nullptr, PyUnicode_GET_LENGTH(text)});
        widen(text);
        return *this;
    }
    // sep.join(items) for an exact tuple of exact strs, written in place.
    text_builder& add_joined(PyObject* items, PyObject* sep) {
        const Py_ssize_t n = PyTuple_GET_SIZE(items);
        Py_ssize_t length = 0;
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PyTuple_GET_ITEM(items, i);
            if (i) length = checked_sum(length, PyUnicode_GET_LENGTH(sep));
            length = checked_sum(length, PyUnicode_GET_LENGTH(item));
            widen(item);
        }
        if (n > 1) widen(sep);
        push({items, sep, length});
        return *this;
    }
    // Blanks up to `width` characters from where the text stands now.
    text_builder& pad_to(Py_ssize_t width) {
        if (width > length_) push({nullptr, nullptr, width - length_});
        return *this;
    }

    Py_ssize_t length() const { return length_; }

    ref build() const {
        ref out = ref::steal(PyUnicode_New(length_, maxchar_));
        Py_ssize_t at = 0;
        for (size_t i = 0; i < count_; ++i) {
            const piece& p = pieces_[i];
            if (!p.text) {
                if (PyUnicode_Fill(out.get(), at, p.length, ' ') < 0) throw_error();
            } else if (p.sep) {
                Py_ssize_t here = at;
                for (Py_ssize_t k = 0, n = PyTuple_GET_SIZE(p.text); k < n; ++k) {
                    if (k) {
                        put_text(out.get(), here, p.sep);
                        here += PyUnicode_GET_LENGTH(p.sep);
                    }
                    PyObject* item = PyTuple_GET_ITEM(p.text, k);
                    put_text(out.get(), here, item);
                    here += PyUnicode_GET_LENGTH(item);
                }
            } else {
                put_text(out.get(), at, p.text);
            }
            at += p.length;
        }
        return out;
    }

private:
    struct piece {
        PyObject* text;  // NULL: blanks; with `sep`: a tuple joined with it
        PyObject* sep;
        Py_ssize_t length;
    };
    static Py_ssize_t checked_sum(Py_ssize_t a, Py_ssize_t b) {
        if (b > PY_SSIZE_T_MAX - a) {
            PyErr_NoMemory();
            throw_error();
        }
        return a + b;
    }
    void widen(PyObject* text) {
        const Py_UCS4 m = PyUnicode_MAX_CHAR_VALUE(text);
        if (m > maxchar_) maxchar_ = m;
    }
    void push(piece p) {
        if (count_ == max_pieces) {
            PyErr_SetString(PyExc_SystemError, "tamsel.parsers: too many pieces for one text");
            throw_error();
        }
        if (p.length > PY_SSIZE_T_MAX - length_) {
            PyErr_NoMemory();
            throw_error();
        }
        pieces_[count_++] = p;
        length_ += p.length;
    }
    piece pieces_[max_pieces];
    size_t count_ = 0;
    Py_ssize_t length_ = 0;
    Py_UCS4 maxchar_ = 0;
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
