#include "module/records.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace tamsel {

using reading::context;

bool holds_remembered(module_state& st, PyObject* seq) {
    PyObject* tokens = st.scan_snapshot;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    return tokens && n >= remembered_length && PyTuple_GET_SIZE(tokens) == n &&
           memcmp(PySequence_Fast_ITEMS(seq), &PyTuple_GET_ITEM(tokens, 0), size_t(n) * sizeof(PyObject*)) == 0;
}

bool walk_strings(context& ctx, PyObject* value, ref& out) {
    out = ref::borrow(value);
    // Iterating an exact str gives exact strs.
    if (PyUnicode_CheckExact(value)) return true;
    if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
        if (holds_remembered(ctx.st, value)) return true;
        // As the host's list iterator walks: the size is read at every step,
        // since a test that runs code may change the list.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(value); ++i) {
            if (PyUnicode_Check(PySequence_Fast_GET_ITEM(value, i))) continue;
            const ref item = ref::borrow(PySequence_Fast_GET_ITEM(value, i));
            if (!is_str(ctx, item.get())) return false;
        }
        return true;
    }
    const ref it = ctx.iter(value);
    const bool one_shot = it.get() == value;
    const ref walked = one_shot ? ref::steal(PyList_New(0)) : ref{};
    while (const ref item = ctx.next(it.get())) {
        if (!is_str(ctx, item.get())) return false;
        if (one_shot) check_int(PyList_Append(walked.get(), item.get()));
    }
    if (one_shot) out = ref::steal(PyList_AsTuple(walked.get()));
    return true;
}

ref sliced(context& ctx, PyObject* seq, PyObject* start) {
    Py_ssize_t from = 0;
    const bool known = PyBool_Check(start) ? (from = start == Py_True, true) : reading::small_int(start, &from);
    if (known && (PyList_CheckExact(seq) || PyTuple_CheckExact(seq) || PyUnicode_CheckExact(seq))) {
        const Py_ssize_t n = PyUnicode_CheckExact(seq) ? PyUnicode_GET_LENGTH(seq) : PySequence_Fast_GET_SIZE(seq);
        if (from < 0) from = from + n < 0 ? 0 : from + n;
        if (from > n) from = n;
        if (PyList_CheckExact(seq)) return ref::steal(PyList_GetSlice(seq, from, n));
        if (PyTuple_CheckExact(seq)) return ref::steal(PyTuple_GetSlice(seq, from, n));
        return ref::steal(PyUnicode_Substring(seq, from, n));
    }
    return ctx.slice(seq, start, nullptr);
}

namespace {

// The host's builtin `name` (setattr, delattr), found as code of the
// `typing` module finds it.
ref builtin(context& ctx, const char* name) {
    const ref key = ref::steal(PyUnicode_InternFromString("__builtins__"));
    ref builtins = ctx.item(PyModule_GetDict(ctx.st.typing), key.get());
    const ref fname = ref::steal(PyUnicode_InternFromString(name));
    return PyModule_Check(builtins.get()) ? ctx.attr(builtins.get(), fname.get())
                                          : ctx.item(builtins.get(), fname.get());
}

// Whether the context's write of `o.<name>` is the host's: the context
// writes a plain record's dict straight, which is what the host does only
// for an exact-str name and the generic attribute assignment.
bool context_writes(context& ctx, PyObject* o, PyObject* name) {
    if (ctx.kind_of(o) == reading::kind::none) return true;
    return PyUnicode_CheckExact(name) && Py_TYPE(o)->tp_setattro == PyObject_GenericSetAttr;
}

}  // namespace

namespace {

// The records met since the last door that read plainly (see `get`): each
// object with its instance dict. Our own inserts keep such a dict plain
// (exact-str keys); only code could replace it or change the class. A dict
// that was empty when met (a record being built) also knows which keys it
// holds: those put since.
class plain_records final : public reading::memo {
public:
    explicit plain_records(context&) { known_.reserve(4); }
    void forget() noexcept override { known_.clear(); }

    // The object is kept by the context, so that its address stays its own;
    // its dict stays its dict until code runs.
    struct entry {
        PyObject* o;
        reading::kind k;
        PyObject* dict;
        bool fresh;       // every key is among `added`
        unsigned char n;  // keys in `added`
        PyObject* added[14];

        bool holds(PyObject* name) const { return std::find(added, added + n, name) != added + n; }
    };

    // The entry of `o` when its record reads plainly as `k`, else NULL.
    entry* of(context& ctx, PyObject* o, reading::kind k) {
        for (entry& e : known_)
            if (e.o == o) return e.k == k ? &e : nullptr;
        const ref d = Py_TYPE(o)->tp_setattro == PyObject_GenericSetAttr ? ctx.record(o, k) : ref{};
        if (!d) return nullptr;
        ctx.keep(ref::borrow(o));
        known_.push_back({o, k, d.get(), PyDict_GET_SIZE(d.get()) == 0, 0, {}});
        return &known_.back();
    }

    // Written other than by `put`: the keys are no longer known.
    void written(PyObject* o) noexcept {
        for (entry& e : known_)
            if (e.o == o) e.fresh = false;
    }

private:
    std::vector<entry> known_;
};

plain_records::entry* plain_record(context& ctx, PyObject* o, reading::kind k) {
    return ctx.learnt<plain_records>().of(ctx, o, k);
}

}  // namespace

ref get(context& ctx, PyObject* o, reading::kind k, PyObject* name) {
    if (const auto* e = plain_record(ctx, o, k)) {
        if (ref v = reading::plain_get(e->dict, name)) return ctx.keep(std::move(v));
        return ctx.attr(o, name);
    }
    return ctx.read(o, k, name);
}

ref get_optional(context& ctx, PyObject* o, reading::kind k, PyObject* name) {
    if (const auto* e = plain_record(ctx, o, k)) {
        if (e->fresh && !e->holds(name)) return {};
        return ctx.keep(reading::plain_get(e->dict, name));
    }
    return ctx.read_optional(o, k, name);
}

void put(context& ctx, PyObject* o, reading::kind k, PyObject* name, PyObject* value) {
    if (auto* e = plain_record(ctx, o, k)) {
        // A new key releases nothing; replacing a value goes through the
        // context, which keeps the value replaced.
        bool absent = false;
        if (e->fresh) {
            absent = !e->holds(name);
            if (absent && e->n == std::size(e->added)) e->fresh = false;
        } else {
            absent = !reading::plain_get(e->dict, name);
        }
        if (absent) {
            reading::plain_setdefault(e->dict, name, value);
            if (e->fresh) e->added[e->n++] = name;
            return;
        }
    }
    store(ctx, o, name, value);
}

void drop(context& ctx, PyObject* o, reading::kind, PyObject* name) { remove(ctx, o, name); }

ref presence(context& ctx, PyObject* argument) {
    if (const auto* e = plain_record(ctx, argument, reading::kind::singlet)) {
        if (ref v = reading::plain_get(e->dict, ctx.st.s.ispresent)) return ctx.keep(std::move(v));
        return ctx.attr(argument, ctx.st.s.present_p);
    }
    return ctx.present(argument);
}

void store(context& ctx, PyObject* o, PyObject* name, PyObject* value) {
    ctx.learnt<plain_records>().written(o);
    if (context_writes(ctx, o, name)) {
        ctx.set_attr(o, name, value);
        return;
    }
    const ref setattr = builtin(ctx, "setattr");
    PyObject* args[] = {o, name, value};
    ctx.call(setattr.get(), args, 3);
}

void remove(context& ctx, PyObject* o, PyObject* name) {
    ctx.learnt<plain_records>().written(o);
    if (context_writes(ctx, o, name)) {
        ctx.del_attr(o, name);
        return;
    }
    const ref delattr = builtin(ctx, "delattr");
    PyObject* args[] = {o, name};
    ctx.call(delattr.get(), args, 2);
}

ref class_attribute(context& ctx, PyObject* o, reading::kind k, PyObject* name) {
    if (ctx.own(o, k, name)) return ref::borrow(_PyType_Lookup(Py_TYPE(o), name));
    return ctx.attr(o, name);
}

bool equal(context& ctx, PyObject* a, PyObject* b) {
    const bool a_plain = a == Py_None || PyUnicode_CheckExact(a);
    const bool b_plain = b == Py_None || PyUnicode_CheckExact(b);
    if (a_plain && b_plain && (a == Py_None || b == Py_None)) return a == b;
    return ctx.equal(a, b);
}

ref as_text(context& ctx, PyObject* value) { return is_str(ctx, value) ? ref::borrow(value) : ctx.str(value); }

ref message(context& ctx, const char* head, PyObject* value, const char* tail) {
    const ref h = new_str(head);
    const ref t = new_str(tail);
    const ref first = ctx.add(h.get(), value);
    return ctx.add(first.get(), t.get());
}

}  // namespace tamsel
