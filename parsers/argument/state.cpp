// Parse state of an argument: the read-only properties, the usage text and
// the guard through which the properties refuse writes.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/output.hpp"
#include "reading/context.hpp"

namespace tamsel::argument {

using reading::context;
using reading::kind;

// Each of the three guard accessors raises AttributeError with its own fixed message and never
// returns a value.
ref readonly_get(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "No attribute named __readonly__ found for singlet class.");
}

ref readonly_set(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlet class are read-only and doesn't support assignment.");
}

ref readonly_del(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlet class are read-only and doesn't support deletion.");
}

// Assigns a[1] to the attribute named readonly_p through the host, so the outcome is whatever that
// attribute's setter does.
ref guarded_set(module_state& st, call_args a) {
    context ctx(st);
    ctx.set_attr(a[0], st.s.readonly_p, a[1]);
    return py_none();
}

ref guarded_del(module_state& st, call_args a) {
    context ctx(st);
    ctx.del_attr(a[0], st.s.readonly_p);
    return py_none();
}

ref present_get(module_state& st, call_args a) {
    context ctx(st);
    return ctx.attr(a[0], st.s.ispresent);
}

// Negates the truth of the host's presence answer, so the result is always an exact bool.
ref notpresent_get(module_state& st, call_args a) {
    context ctx(st);
    ref present = ctx.present(a[0]);
    return py_bool(!ctx.truth(present.get()));
}

ref notation_get(module_state& st, call_args a) {
    context ctx(st);
    // An argument that was never matched has no notation_in_ref, and then reads as the empty str
    // instead of raising.
    ref found = ctx.optional_attr(a[0], st.s.notation_in_ref);
    return found ? found : ref::borrow(st.s.empty);
}

ref index_get(module_state& st, call_args a) {
    context ctx(st);
    ref found = ctx.optional_attr(a[0], st.s.index_in_ref);
    // An unset index_in_ref likewise reads as minus_one, the same -1 that the search index records
    // for a present argument without one.
    return found ? found : ref::borrow(st.minus_one);
}

namespace {

// The enumerators index the closing arrays in plain_usage, so their order must stay boolean,
// single, other.
enum usage_kind { boolean, single, other };

// The usage text of notations that are a non-empty tuple of exact strs:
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
    // Sums the length before allocating: the lengths of the open and close pieces, plus per
    // notation its own length and per_piece. Two notations of lengths 2 and 5 add 7 + 2 *
    // per_piece.
    Py_ssize_t length = PyUnicode_GET_LENGTH(st.s.open_usage) + PyUnicode_GET_LENGTH(st.s.close_usage);
    // maxchar starts at the ASCII limit and rises to the widest notation character, so
    // PyUnicode_New chooses a storage kind able to hold every notation.
    Py_UCS4 maxchar = 0x7f;
    const Py_ssize_t per_piece = PyUnicode_GET_LENGTH(st.s.lbracket) + PyUnicode_GET_LENGTH(end);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(notations, i);
        // The bound leaves room for the pieces still to come, so an enormous total becomes a
        // MemoryError rather than an overflowing length.
        if (PyUnicode_GET_LENGTH(item) > PY_SSIZE_T_MAX / 2 - length - per_piece) {
            PyErr_NoMemory();
            throw_error();
        }
        length += PyUnicode_GET_LENGTH(item) + per_piece;
        if (PyUnicode_MAX_CHAR_VALUE(item) > maxchar) maxchar = PyUnicode_MAX_CHAR_VALUE(item);
    }
    ref out = ref::steal(PyUnicode_New(length, maxchar));
    Py_ssize_t at = 0;
    // Each piece is copied at offset at, which equals length once close_usage is written.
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

ref usage_of(context& ctx, PyObject* self) {
    module_state& st = ctx.st;
    if (ref d = ctx.record(self, kind::singlet)) {
        // Nothing below runs code: the text at once.
        ref notations = reading::plain_get(d.get(), st.s.notations);
        ref capture = reading::plain_get(d.get(), st.s.capture_type);
        // The fast path needs a plain record with a non-empty exact tuple of exact strs and an
        // exact str capture_type; an empty tuple, a list or anything else takes the general route.
        if (notations && capture && PyTuple_CheckExact(notations.get()) && PyTuple_GET_SIZE(notations.get()) &&
            reading::all_exact_strs(notations.get()) && PyUnicode_CheckExact(capture.get())) {
            const int k = reading::exact_str_equal(capture.get(), st.s.boolean)  ? boolean
                          : reading::exact_str_equal(capture.get(), st.s.single) ? single
                                                                                  : other;
            return plain_usage(st, notations.get(), k);
        }
    }
    // As the getter reads: `notations` and `capture_type` again at each use.
    auto notations = [&] { return ctx.read(self, kind::singlet, st.s.notations); };
    auto capture_is = [&](PyObject* word) {
        ref capture = ctx.read(self, kind::singlet, st.s.capture_type);
        return ctx.equal(capture.get(), word);
    };
    ref text = ref::borrow(st.s.open_usage);
    // Size 1 is unpacked by iteration, which reproduces the host's unpacking errors if iteration
    // yields a different count; size 0 falls to the loop and gives open_usage then close_usage.
    if (ctx.size(notations().get()) == 1) {
        // (notation,) = self.notations
        ref it = ctx.iter(notations().get());
        ref notation = ctx.next(it.get());
        if (!notation) {
            PyErr_SetString(PyExc_ValueError, "not enough values to unpack (expected 1, got 0)");
            throw_error();
        }
        if (ctx.next(it.get())) {
            PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 1)");
            throw_error();
        }
        // capture_type is compared with boolean, and with single only if that fails, each time
        // through a fresh read.
        PyObject* end = capture_is(st.s.boolean)  ? st.s.close_usage
                        : capture_is(st.s.single) ? st.s.value_usage_end
                                                  : st.s.many_usage_end;
        ref head = ctx.add(text.get(), notation.get());
        return ctx.add(head.get(), end);
    }
    ref it = ctx.iter(notations().get());
    while (ref notation = ctx.next(it.get())) {
        PyObject* end = capture_is(st.s.boolean)  ? st.s.rbracket
                        : capture_is(st.s.single) ? st.s.value_piece_end
                                                  : st.s.many_piece_end;
        ref shown = ctx.format(notation.get());
        ref piece = ctx.add(st.s.lbracket, shown.get());
        piece = ctx.add(piece.get(), end);
        text = ctx.add(text.get(), piece.get());
    }
    return ctx.add(text.get(), st.s.close_usage);
}

ref usage_get(module_state& st, call_args a) {
    context ctx(st);
    return usage_of(ctx, a[0]);
}

}  // namespace tamsel::argument
