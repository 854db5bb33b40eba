// Text for the help screens: lines written into one allocation, and the
// host's `+`, `str()` and `" | ".join(...)` over what the context has read.
#pragma once

#include "reading/context.hpp"

#include <cstring>
#include <vector>

namespace tamsel {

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

// " " * n, for an int n that fits a Py_ssize_t.
inline ref blanks(Py_ssize_t n) {
    if (n < 0) n = 0;
    ref out = ref::steal(PyUnicode_New(n, 0x7f));
    if (n && PyUnicode_Fill(out.get(), 0, n, ' ') < 0) throw_error();
    return out;
}


// A value as a piece of a printed line: a str (as `isinstance` tells) as it
// is, anything else in its text form.
inline ref text_form(reading::context& ctx, PyObject* o) {
    if (ctx.is_instance(o, reinterpret_cast<PyObject*>(&PyUnicode_Type))) return ref::borrow(o);
    return ctx.str(o);
}

// Reads of one object. Its plain record, when it has one, serves every read
// until a door passes; any other read is the context's.
class reader {
public:
    reader(reading::context& ctx, PyObject* o, reading::kind k) : ctx_(ctx), o_(o), k_(k) {}

    ref operator()(PyObject* name) {
        if (!taken_ || epoch_ != ctx_.epoch()) {
            record_ = ctx_.record(o_, k_);
            epoch_ = ctx_.epoch();
            taken_ = true;
        }
        if (record_)
            if (ref v = reading::plain_get(record_.get(), name))
                return PyUnicode_CheckExact(v.get()) ? v : ctx_.keep(std::move(v));
        return ctx_.read(o_, k_, name);
    }

private:
    reading::context& ctx_;
    PyObject* o_;
    reading::kind k_;
    ref record_;
    unsigned epoch_ = 0;
    bool taken_ = false;
};

// `a + b + ...`, evaluated from the left as the host evaluates it. While the
// running value and each piece are exact strs, adding them runs no code, so
// the pieces are gathered and written once, when the value is asked for. Any
// other operand is added through the context's door where the host adds it.
class concatenation {
public:
    concatenation(reading::context& ctx, PyObject* first) : ctx_(ctx) { reset(first); }

    // The value becomes `first`.
    void reset(PyObject* first) {
        pieces_.clear();
        other_.reset();
        length_ = 0;
        maxchar_ = 0;
        if (PyUnicode_CheckExact(first)) push(first);
        else other_ = ref::borrow(first);
    }

    // value + piece
    concatenation& add(PyObject* piece) {
        if (!other_ && PyUnicode_CheckExact(piece)) {
            push(piece);
            return *this;
        }
        ref left = value();
        reset(ctx_.add(left.get(), piece).get());
        return *this;
    }

    // value += piece
    concatenation& add_in_place(PyObject* piece) {
        // An exact str has no in-place operation: `+=` is `+`.
        if (!other_) return add(piece);
        ref left = other_;
        ref result = ctx_.inplace_add(left.get(), piece);
        reset(result.get());
        return *this;
    }

    // "[" + text + "]" added in place, as a help notation joins the usage.
    concatenation& add_bracketed(PyObject* text) {
        module_state& st = ctx_.st;
        if (!other_ && PyUnicode_CheckExact(text)) return add(st.s.lbracket).add(text).add(st.s.rbracket);
        concatenation piece(ctx_, st.s.lbracket);
        piece.add(text).add(st.s.rbracket);
        ref shown = piece.value();
        return add_in_place(shown.get());
    }

    // Whether the value is an exact str; its length then.
    bool exact() const { return !other_; }
    Py_ssize_t length() const { return length_; }

    // len(value + piece) for an exact value and an exact-str piece, without
    // writing it.
    Py_ssize_t length_with(PyObject* piece) const { return checked_sum(length_, PyUnicode_GET_LENGTH(piece)); }

    ref value() {
        if (other_) return other_;
        if (pieces_.size() != 1) {
            ref out = ref::steal(PyUnicode_New(length_, maxchar_));
            Py_ssize_t at = 0;
            for (const ref& piece : pieces_) {
                put_text(out.get(), at, piece.get());
                at += PyUnicode_GET_LENGTH(piece.get());
            }
            pieces_.clear();
            pieces_.push_back(std::move(out));
        }
        return pieces_.front();
    }

private:
    static Py_ssize_t checked_sum(Py_ssize_t a, Py_ssize_t b) {
        if (b > PY_SSIZE_T_MAX - a) {
            PyErr_SetString(PyExc_OverflowError, "strings are too large to concat");
            throw_error();
        }
        return a + b;
    }
    void push(PyObject* piece) {
        length_ = checked_sum(length_, PyUnicode_GET_LENGTH(piece));
        if (PyUnicode_MAX_CHAR_VALUE(piece) > maxchar_) maxchar_ = PyUnicode_MAX_CHAR_VALUE(piece);
        pieces_.push_back(ref::borrow(piece));
    }

    reading::context& ctx_;
    std::vector<ref> pieces_;  // exact strs, while the value is one
    ref other_;                // the value, when it is anything else
    Py_ssize_t length_ = 0;
    Py_UCS4 maxchar_ = 0;
};

// `sep.join(items)` as a column of a help table. An exact tuple of exact strs
// is kept as it is and written into the line that shows it (neither can
// change meanwhile); anything else is joined at once, through the context.
struct notation_column {
    ref text;  // the joined str, or the tuple when `deferred`
    bool deferred = false;
    Py_ssize_t length = 0;

    static notation_column of(reading::context& ctx, PyObject* sep, PyObject* items) {
        if (PyTuple_CheckExact(items) && reading::all_exact_strs(items))
            return {ref::borrow(items), true, text_builder().add_joined(items, sep).length()};
        ref joined = ctx.join(sep, items);
        const Py_ssize_t n = PyUnicode_GET_LENGTH(joined.get());
        return {std::move(joined), false, n};
    }

    text_builder& add_to(text_builder& line, PyObject* sep) const {
        return deferred ? line.add_joined(text.get(), sep) : line.add(text.get());
    }
};

}  // namespace tamsel
