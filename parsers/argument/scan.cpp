// The presence scan: locating the argument among the tokens, automatic help
// and the required check.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/record.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

namespace {

// Finds notations in an argument list. On an exact list or tuple of exact
// strs, looked up with an exact str, equality is plain str equality: the
// first position of each token is then known after one pass, which keeps
// an argument with many notations linear in the tokens. Anything else takes
// the host's own `in` and `index`.
//
// Every argument of a group scans a copy of the same tokens, so the module
// keeps the tokens of the last long list it scanned (holding them, so their
// identity cannot be reused) and, once the same tokens come again, their
// first positions: a list whose items are those very objects, in that
// order, is answered from them.
class token_finder {
public:
    token_finder(module_state& st, PyObject* list) : st_(st), list_(list) {}

    // The position of the first item equal to `notation`, or empty.
    ref find(PyObject* notation) {
        if (PyUnicode_CheckExact(notation) && plain()) {
            if (known_ && st_.scan_repeats >= 2) {
                if (!st_.scan_firsts) st_.scan_firsts = firsts_of(st_.scan_snapshot).release();
                return plain_get(st_.scan_firsts, notation);
            }
            if (++lookups_ > 2 && !firsts_) firsts_ = firsts_of(list_);
            if (firsts_) return plain_get(firsts_.get(), notation);
            const Py_ssize_t n = PySequence_Fast_GET_SIZE(list_);
            PyObject** items = PySequence_Fast_ITEMS(list_);
            for (Py_ssize_t i = 0; i < n; ++i)
                if (exact_str_equal(items[i], notation)) return ref::steal(PyLong_FromSsize_t(i));
            return {};
        }
        python_ran();
        if (!contains(list_, notation)) return {};
        return ref::steal(PyObject_CallMethodOneArg(list_, st_.s.index, notation));
    }

    // Whether code may have run since the finder was made.
    bool ran() const { return ran_; }

    // Whether the list is an exact list or tuple of exact strs: finding an
    // exact str in it runs no code.
    bool plain_list() { return plain(); }

    // Code may have run: the list may have changed.
    void python_ran() {
        ran_ = true;
        plain_ = -1;
        lookups_ = 0;
        known_ = false;
        firsts_.reset();
    }

private:
    static constexpr Py_ssize_t remembered = 16;  // shorter lists are scanned

    bool plain() {
        if (plain_ < 0) {
            plain_ = 0;
            if (!PyList_CheckExact(list_) && !PyTuple_CheckExact(list_)) return false;
            const Py_ssize_t n = PySequence_Fast_GET_SIZE(list_);
            PyObject** items = PySequence_Fast_ITEMS(list_);
            if (n >= remembered && remembered_tokens(st_, list_)) {
                if (st_.scan_repeats < 2) ++st_.scan_repeats;
                known_ = true;
                plain_ = 1;
                return true;
            }
            for (Py_ssize_t i = 0; i < n; ++i)
                if (!PyUnicode_CheckExact(items[i])) return false;
            plain_ = 1;
            if (n >= remembered) {
                ref snapshot = ref::steal(PySequence_Tuple(list_));
                Py_XSETREF(st_.scan_snapshot, snapshot.release());
                Py_CLEAR(st_.scan_firsts);
                st_.scan_repeats = 0;
            }
        }
        return plain_ == 1;
    }

    // token -> its first position in `seq` (an exact list or tuple of
    // exact strs).
    static ref firsts_of(PyObject* seq) {
        ref firsts = ref::steal(PyDict_New());
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
        PyObject** items = PySequence_Fast_ITEMS(seq);
        for (Py_ssize_t i = n - 1; i >= 0; --i) {
            ref position = ref::steal(PyLong_FromSsize_t(i));
            check_int(PyDict_SetItem(firsts.get(), items[i], position.get()));
        }
        return firsts;
    }

    module_state& st_;
    PyObject* list_;
    int plain_ = -1;
    int lookups_ = 0;
    bool known_ = false;  // the list holds the remembered tokens
    bool ran_ = false;
    ref firsts_;          // token -> its first position, in this list
};

// self.__present__: our own getter reads `__ispresent__`.
ref presence(module_state& st, PyObject* self, const record& r) {
    if (exact_singlet(st, self) && intact_singlet(st)) return r.get(st.s.ispresent);
    return get_attr(self, st.s.present_p);
}

}  // namespace

ref partial(module_state& st, call_args a) {
    presence_scan(st, a[0], a[1], nullptr);
    return py_none();
}

void presence_scan(module_state& st, PyObject* self, PyObject* raise_error, const stored_settings* stored) {
    const record r(st, self, st.singlet);
    // `stored` holds while no code has run.
    auto setting = [&](PyObject* name, PyObject* stored_settings::*field) {
        return stored ? ref::borrow(stored->*field) : r.get(name);
    };
    if (!stored) {
        if (r.has(st.s.notation_in_ref)) r.del(st.s.notation_in_ref);
        if (r.has(st.s.index_in_ref)) r.del(st.s.index_in_ref);
        // (a fresh record has a default for "boolean" already)
        ref capture = r.get(st.s.capture_type);
        if (equals(capture.get(), st.s.boolean) && !r.has(st.s.default_)) r.set(st.s.default_, Py_False);
    }
    bool found = false;
    {
        ref notations = setting(st.s.notations, &stored_settings::notations);
        ref list = setting(st.s.reference, &stored_settings::reference);
        token_finder finder(st, list.get());
        const bool plain_walk = PyTuple_CheckExact(notations.get()) || PyList_CheckExact(notations.get());
        // Nothing can watch the record during a scan of exact strs for exact
        // strs, so the presence is then stored once, with its final value.
        const bool unwatched = stored && PyTuple_CheckExact(notations.get()) &&
                               all_exact_strs(notations.get()) && finder.plain_list();
        if (!unwatched) r.set(st.s.ispresent, Py_False);
        ref it = ref::steal(PyObject_GetIter(notations.get()));
        Py_ssize_t step = 0;
        while (ref notation = ref::steal_or_null(PyIter_Next(it.get()))) {
            if ((++step & 0xfff) == 0 && PyErr_CheckSignals() < 0) throw_error();
            if (!plain_walk) finder.python_ran();
            ref index = finder.find(notation.get());
            if (!index) continue;
            r.set(st.s.ispresent, Py_True);
            r.set(st.s.notation_in_ref, notation.get());
            r.set(st.s.index_in_ref, index.get());
            found = true;
            break;
        }
        if (PyErr_Occurred()) throw_error();
        if (unwatched && !found) r.set(st.s.ispresent, Py_False);
        if (finder.ran()) stored = nullptr;
    }
    {
        ref present = stored ? py_bool(found) : presence(st, self, r);
        if (truthy(present.get())) {
            ref auto_help = setting(st.s.auto_help, &stored_settings::auto_help);
            if (!plain_truth(auto_help.get())) stored = nullptr;
            if (truthy(auto_help.get())) {
                ref help_notations = setting(st.s.help_notations, &stored_settings::help_notations);
                if (!plain_truth(help_notations.get())) stored = nullptr;
                if (truthy(help_notations.get())) {
                    stored = nullptr;  // the parse and the help screen run code
                    PyObject* args[] = {self, st.s.single, Py_False};
                    ref kwnames = ref::steal(PyTuple_Pack(2, st.s.capture_type, st.s.raise_errors));
                    ref trigger = call_method(self, st.s.parse_m, args, kwnames.get());
                    if (truthy(trigger.get())) {
                        ref current = r.get(st.s.help_notations);
                        if (contains(current.get(), trigger.get())) {
                            ref zero = ref::steal(PyLong_FromLong(0));
                            PyObject* hargs[] = {Py_True, zero.get()};
                            ref hkw = ref::steal(PyTuple_Pack(2, st.s.exit, st.s.exit_code));
                            call_method(self, st.s.helptext_m, hargs, hkw.get());
                        }
                    }
                }
            }
        }
    }
    {
        ref required = setting(st.s.required, &stored_settings::required);
        if (truthy(required.get())) {
            ref present = stored ? py_bool(found) : presence(st, self, r);
            if (!truthy(present.get()) && !r.has(st.s.default_) && truthy(raise_error)) {
                ref notations = r.get(st.s.notations);
                ref text = str_of(notations.get());
                ref message = ref::steal(
                    PyUnicode_FromFormat("Any one of %U is a mandatory argument in this context!", text.get()));
                raise_with(st.argument_error, message.get());
            }
        }
    }
}

}  // namespace tamsel::argument
