// The presence scan (locating the argument, automatic help, required check)
// and the help text of one argument.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/fastpath.hpp"
#include "module/output.hpp"

namespace tamsel::argument {

namespace {

// Position of the first item of an exact list or tuple equal to the exact str
// `notation`: -1 when there is none, -2 when an item is not an exact str and
// only the generic comparison can tell.
Py_ssize_t plain_find(PyObject* list, PyObject* notation) {
    if (!PyUnicode_CheckExact(notation) || (!PyList_CheckExact(list) && !PyTuple_CheckExact(list))) return -2;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(list);
    PyObject** items = PySequence_Fast_ITEMS(list);
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!PyUnicode_CheckExact(items[i])) return -2;
        if (exact_str_equal(items[i], notation)) return i;
    }
    return -1;
}

}  // namespace

ref partial(module_state& st, call_args a) {
    PyObject* self = a[0];
    // Our own properties read the parse state directly.
    const bool exact = exact_singlet(st, self);
    PyObject* present_name = exact ? st.s.ispresent : st.s.present_p;
    const record r(self, exact);
    if (r.has(st.s.notation_in_ref)) r.del(st.s.notation_in_ref);
    if (r.has(st.s.index_in_ref)) r.del(st.s.index_in_ref);
    {
        ref capture = r.get(st.s.capture_type);
        if (equals(capture.get(), st.s.boolean) && !r.has(st.s.default_)) r.set(st.s.default_, Py_False);
    }
    r.set(st.s.ispresent, Py_False);
    {
        ref notations = r.get(st.s.notations);
        ref list = r.get(st.s.reference);
        ref it = ref::steal(PyObject_GetIter(notations.get()));
        while (ref notation = ref::steal_or_null(PyIter_Next(it.get()))) {
            ref index;
            Py_ssize_t found = plain_find(list.get(), notation.get());
            if (found == -1) continue;
            if (found >= 0) {
                index = ref::steal(PyLong_FromSsize_t(found));
            } else {
                if (!contains(list.get(), notation.get())) continue;
                index = ref::steal(PyObject_CallMethodOneArg(list.get(), st.s.index, notation.get()));
            }
            r.set(st.s.ispresent, Py_True);
            r.set(st.s.notation_in_ref, notation.get());
            r.set(st.s.index_in_ref, index.get());
            break;
        }
        if (PyErr_Occurred()) throw_error();
    }
    {
        ref present = r.get(present_name);
        if (truthy(present.get())) {
            ref auto_help = r.get(st.s.auto_help);
            if (truthy(auto_help.get())) {
                ref help_notations = r.get(st.s.help_notations);
                if (truthy(help_notations.get())) {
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
        ref required = r.get(st.s.required);
        if (truthy(required.get())) {
            ref present = r.get(present_name);
            if (!truthy(present.get()) && !r.has(st.s.default_) && truthy(a[1])) {
                ref notations = r.get(st.s.notations);
                ref text = str_of(notations.get());
                ref message = ref::steal(
                    PyUnicode_FromFormat("Any one of %U is a mandatory argument in this context!", text.get()));
                raise_with(st.argument_error, message.get());
            }
        }
    }
    return py_none();
}

ref helptext(module_state& st, call_args a) {
    PyObject* self = a[0];
    const printer print_line;
    ref app_name = str_of(get_attr(self, st.s.application_name).get());
    ref app_version = str_of(get_attr(self, st.s.application_version).get());
    print_line.line(ref::steal(PyUnicode_FromFormat("\n%U v%U", app_name.get(), app_version.get())).get());
    ref description = str_of(get_attr(self, st.s.application_description).get());
    print_line.line(ref::steal(PyUnicode_FromFormat("%U\n", description.get())).get());

    ref help_notations = get_attr(self, st.s.help_notations);
    const bool has_help = truthy(help_notations.get());
    ref adder = new_str("");
    if (has_help) adder = bracketed(help_notations.get());
    ref usage = str_of(get_attr(self, st.s.usage_p).get());
    print_line.line(ref::steal(PyUnicode_FromFormat("usage: %U %U%U\n", app_name.get(), usage.get(), adder.get())).get());

    PyObject* sep = st.s.bar;
    ref h = has_help ? ref::steal(PyUnicode_Join(sep, help_notations.get())) : new_str("");
    ref notations = get_attr(self, st.s.notations);
    ref s = ref::steal(PyUnicode_Join(sep, notations.get()));
    Py_ssize_t m = PyUnicode_GET_LENGTH(s.get());
    if (has_help && PyUnicode_GET_LENGTH(h.get()) > m) m = PyUnicode_GET_LENGTH(h.get());
    if (has_help) {
        ref padded = ljust(h.get(), m + 3);
        print_line.line(ref::steal(PyUnicode_FromFormat("%U : show this helptext and exit.", padded.get())).get());
    }
    ref text = str_of(get_attr(self, st.s.helptext).get());
    ref padded = ljust(s.get(), m + 3);
    print_line.line(ref::steal(PyUnicode_FromFormat("%U : %U", padded.get(), text.get())).get());

    if (truthy(a[1])) {
        ref exc = call(PyExc_SystemExit, a[2]);
        PyErr_SetObject(PyExc_SystemExit, exc.get());
        throw_error();
    }
    return py_none();
}

}  // namespace tamsel::argument
