// The help text of one argument.
#include "argument/singlet.hpp"
#include "module/output.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

ref helptext(module_state& st, call_args a) {
    namespace p = helptext_param;
    PyObject* self = a[p::p_self];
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
    print_line.line(
        ref::steal(PyUnicode_FromFormat("usage: %U %U%U\n", app_name.get(), usage.get(), adder.get())).get());

    PyObject* sep = st.s.bar;
    ref h = has_help ? joined_text(sep, help_notations.get()) : new_str("");
    ref notations = get_attr(self, st.s.notations);
    ref s = joined_text(sep, notations.get());
    Py_ssize_t m = PyUnicode_GET_LENGTH(s.get());
    if (has_help && PyUnicode_GET_LENGTH(h.get()) > m) m = PyUnicode_GET_LENGTH(h.get());
    if (has_help) {
        ref padded = ljust(h.get(), m + column_gap);
        print_line.line(ref::steal(PyUnicode_FromFormat("%U : show this helptext and exit.", padded.get())).get());
    }
    ref text = str_of(get_attr(self, st.s.helptext).get());
    ref padded = ljust(s.get(), m + column_gap);
    print_line.line(ref::steal(PyUnicode_FromFormat("%U : %U", padded.get(), text.get())).get());

    if (truthy(a[p::p_exit])) {
        ref exc = call(PyExc_SystemExit, a[p::p_exit_code]);
        PyErr_SetObject(PyExc_SystemExit, exc.get());
        throw_error();
    }
    return py_none();
}

}  // namespace tamsel::argument
