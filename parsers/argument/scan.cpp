// The presence scan: locating the argument among the tokens, automatic help
// and the required check.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

using reading::context;
using reading::kind;

namespace {

enum class found { no, yes, unknown };

// token -> its first position in `seq`, an exact list or tuple of exact strs.
ref firsts_of(PyObject* seq) {
    ref firsts = ref::steal(PyDict_New());
    PyObject** items = PySequence_Fast_ITEMS(seq);
    for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(seq); i < n; ++i) {
        const ref at = ref::steal(PyLong_FromSsize_t(i));
        reading::plain_setdefault(firsts.get(), items[i], at.get());
    }
    return firsts;
}

// Where notations stand in a reference that is an exact list or tuple: while
// the items compared are exact strs and the notation is one, the host's `in`
// and `index` compare strs only and run no code, so they are answered here.
// What is learnt about a list (the last answer, its first positions) holds
// until the next door, which may have changed it.
//
// Every member of a group scans a copy of the group's tokens, so the module
// remembers the tokens of the last long list met (a tuple holding them, so
// that their identities cannot be reused) and, once the same tokens came
// again, their first positions. A list proved to hold those very objects, in
// that order, is answered from them; the proof is made again whenever the
// list is met after a door.
class token_positions final : public reading::memo {
public:
    explicit token_positions(context& ctx) : ctx_(ctx) {}

    void forget() noexcept override {
        list_.reset();
        firsts_.reset();
        last_.reset();
        last_position_.reset();
        scans_ = 0;
        mixed_ = false;
    }

    // Whether an item of `list` equals `notation`; `position` gets the first
    // such position. `unknown` when only the host's own `in` and `index` can
    // tell.
    found find(PyObject* list, PyObject* notation, ref& position) {
        if (!PyUnicode_CheckExact(notation) || !(PyList_CheckExact(list) || PyTuple_CheckExact(list)))
            return found::unknown;
        if (list_.get() != list) {
            forget();
            list_ = ref::borrow(list);
            firsts_ = remembered_firsts();
        }
        if (last_.get() == notation) {
            // `in`, then `index` of the same notation.
            position = last_position_;
            return position ? found::yes : found::no;
        }
        if (!firsts_ && !mixed_ && ++scans_ > scans_before_index) index_tokens();
        found answer = found::no;
        if (firsts_) {
            position = reading::plain_get(firsts_.get(), notation);
            if (position) answer = found::yes;
        } else {
            answer = scan(notation, position);
            if (answer == found::unknown) return answer;
        }
        last_ = ref::borrow(notation);
        last_position_ = position;
        return answer;
    }

private:
    // Scans cost a pass each; an index costs about as much as a few dozen
    // passes, and then nothing per lookup.
    static constexpr int scans_before_index = 8;
    found scan(PyObject* notation, ref& position) const {
        PyObject* list = list_.get();
        PyObject** items = PySequence_Fast_ITEMS(list);
        for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(list); i < n; ++i) {
            if (!PyUnicode_CheckExact(items[i])) return found::unknown;
            if (reading::exact_str_equal(items[i], notation)) {
                position = ref::steal(PyLong_FromSsize_t(i));
                return found::yes;
            }
        }
        return found::no;
    }

    // The first positions of the module's remembered tokens when the list
    // holds them; otherwise the list's tokens become the remembered ones
    // (when they are all exact strs).
    ref remembered_firsts() {
        module_state& st = ctx_.st;
        PyObject* list = list_.get();
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(list);
        if (n < remembered_length) return {};
        PyObject** items = PySequence_Fast_ITEMS(list);
        if (holds_remembered(st, list)) {
            PyObject* tokens = st.scan_snapshot;
            ctx_.rebuilt(n);
            if (st.scan_repeats < 2) {
                ++st.scan_repeats;
                return {};
            }
            if (!st.scan_firsts) st.scan_firsts = firsts_of(tokens).release();
            return ref::borrow(st.scan_firsts);
        }
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!PyUnicode_CheckExact(items[i])) return {};
        ref copy = PyTuple_CheckExact(list) ? ref::borrow(list) : ref::steal(PyList_AsTuple(list));
        Py_XSETREF(st.scan_snapshot, copy.release());
        Py_CLEAR(st.scan_firsts);
        st.scan_repeats = 0;
        return {};
    }

    // token -> its first position, when every item is an exact str.
    void index_tokens() {
        PyObject* list = list_.get();
        PyObject** items = PySequence_Fast_ITEMS(list);
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(list);
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!PyUnicode_CheckExact(items[i])) {
                mixed_ = true;
                return;
            }
        firsts_ = firsts_of(list);
        ctx_.rebuilt(n);
    }

    context& ctx_;
    ref list_;           // the reference described
    ref firsts_;         // token -> first position
    ref last_;           // the notation looked up last
    ref last_position_;  // and where it stands (empty: nowhere)
    int scans_ = 0;
    bool mixed_ = false;  // an item is no exact str: no index
};

}  // namespace

ref partial(module_state& st, call_args a) {
    context ctx(st);
    presence_scan(ctx, a[0], a[1]);
    return py_none();
}

void presence_scan(context& ctx, PyObject* self, PyObject* raise_error) {
    module_state& st = ctx.st;
    if (get_optional(ctx, self, kind::singlet, st.s.notation_in_ref))
        drop(ctx, self, kind::singlet, st.s.notation_in_ref);
    if (get_optional(ctx, self, kind::singlet, st.s.index_in_ref)) drop(ctx, self, kind::singlet, st.s.index_in_ref);
    {
        const ref capture = get(ctx, self, kind::singlet, st.s.capture_type);
        if (equal(ctx, capture.get(), st.s.boolean) && !get_optional(ctx, self, kind::singlet, st.s.default_))
            put(ctx, self, kind::singlet, st.s.default_, Py_False);
    }
    put(ctx, self, kind::singlet, st.s.ispresent, Py_False);
    {
        token_positions& positions = ctx.learnt<token_positions>();
        const ref notations = get(ctx, self, kind::singlet, st.s.notations);
        // for notation in self.notations: an exact list or tuple as its own
        // iterator walks it (the size read at every step), anything else
        // through its iterator.
        const bool indexed = PyList_CheckExact(notations.get()) || PyTuple_CheckExact(notations.get());
        const ref it = indexed ? ref{} : ctx.iter(notations.get());
        for (Py_ssize_t i = 0;; ++i) {
            ref notation;
            if (!indexed)
                notation = ctx.next(it.get());
            else if (i < PySequence_Fast_GET_SIZE(notations.get()))
                notation = ctx.keep(ref::borrow(PySequence_Fast_GET_ITEM(notations.get(), i)));
            if (!notation) break;
            ctx.step();
            ref position;
            {
                const ref reference = get(ctx, self, kind::singlet, st.s.reference);
                const found in = positions.find(reference.get(), notation.get(), position);
                if (in == found::no || (in == found::unknown && !ctx.contains(reference.get(), notation.get())))
                    continue;
            }
            put(ctx, self, kind::singlet, st.s.ispresent, Py_True);
            put(ctx, self, kind::singlet, st.s.notation_in_ref, notation.get());
            const ref reference = get(ctx, self, kind::singlet, st.s.reference);
            if (positions.find(reference.get(), notation.get(), position) != found::yes) {
                // The host's own `index` (and its error, should the notation
                // be gone by now).
                PyObject* args[] = {reference.get(), notation.get()};
                position = ctx.call_method(st.s.index, args, 2);
            }
            put(ctx, self, kind::singlet, st.s.index_in_ref, position.get());
            break;
        }
    }
    {
        const ref present = presence(ctx, self);
        if (ctx.truth(present.get())) {
            const ref auto_help = get(ctx, self, kind::singlet, st.s.auto_help);
            if (ctx.truth(auto_help.get())) {
                const ref help_notations = get(ctx, self, kind::singlet, st.s.help_notations);
                if (ctx.truth(help_notations.get())) {
                    // self.__parse__(self, capture_type="single", raise_errors=False)
                    PyObject* args[] = {self, self, st.s.single, Py_False};
                    const ref kwnames = ref::steal(PyTuple_Pack(2, st.s.capture_type, st.s.raise_errors));
                    const ref trigger = ctx.call_method(st.s.parse_m, args, 2, kwnames.get());
                    if (ctx.truth(trigger.get())) {
                        const ref current = get(ctx, self, kind::singlet, st.s.help_notations);
                        if (ctx.contains(current.get(), trigger.get())) {
                            // self.__helptext__(exit=True, exit_code=0)
                            const ref zero = ref::steal(PyLong_FromLong(0));
                            PyObject* hargs[] = {self, Py_True, zero.get()};
                            const ref hkw = ref::steal(PyTuple_Pack(2, st.s.exit, st.s.exit_code));
                            ctx.call_method(st.s.helptext_m, hargs, 1, hkw.get());
                        }
                    }
                }
            }
        }
    }
    const ref required = get(ctx, self, kind::singlet, st.s.required);
    if (!ctx.truth(required.get())) return;
    {
        const ref present = presence(ctx, self);
        if (ctx.truth(present.get())) return;
    }
    if (get_optional(ctx, self, kind::singlet, st.s.default_) || !ctx.truth(raise_error)) return;
    const ref notations = get(ctx, self, kind::singlet, st.s.notations);
    const ref shown = ctx.str(notations.get());
    raise_with(st.argument_error,
               message(ctx, "Any one of ", shown.get(), " is a mandatory argument in this context!").get());
}

}  // namespace tamsel::argument
