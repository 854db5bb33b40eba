// Defining an argument: the constructor's validations in their fixed order,
// the stored record, and the version format test.
#include "argument/search.hpp"
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/record.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "module/validation.hpp"

namespace tamsel::argument {

namespace {

// Whether `self.<name>` is our class's own entry, decided afresh: every
// validation before it may have run code that changed the class.
bool own_entry(module_state& st, PyObject* self, PyObject* name) {
    kind_cache kinds;
    return own_operation(st, self, plain_kind::singlet, name, kinds);
}

}  // namespace

bool version_ok(PyObject* candidate) {
    if (!PyUnicode_Check(candidate)) return false;
    return PyUnicode_FindChar(candidate, '.', 0, PyUnicode_GET_LENGTH(candidate), 1) >= 0;
}

ref version_format_checker(module_state&, call_args a) { return py_bool(version_ok(a[0])); }

bool version_passes(module_state& st, PyObject* self, PyObject* candidate) {
    PyObject* args[] = {candidate};
    ref result = call_method(self, st.s.version_checker, args);
    return truthy(result.get());
}

ref init(module_state& st, call_args a) {
    PyObject* self = a[p_self];
    PyObject* notations = a.varargs;

    if (!is_str(a[p_name])) raise_template(st, st.s.strerror, "name");
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(notations); i < n; ++i)
        if (!is_str(PyTuple_GET_ITEM(notations, i))) raise_template(st, st.s.strerror, "notations");
    {
        // Our own class attribute, unless something shadows or replaced it.
        ref allowed = own_entry(st, self, st.s.allowed_capture_types)
                          ? ref::borrow(_PyType_Lookup(Py_TYPE(self), st.s.allowed_capture_types))
                          : ref{};
        if (!allowed) allowed = get_attr(self, st.s.allowed_capture_types);
        if (!contains(allowed.get(), a[p_capture])) {
            ref message = ref::steal(PyObject_CallMethodOneArg(get_attr(st.parameter_error, st.s.capturetyperror).get(),
                                                               st.s.format, allowed.get()));
            raise_with(st.parameter_error, message.get());
        }
    }
    if (!is_str(a[p_helptext])) raise_template(st, st.s.strerror, "help-text");
    if (!is_bool(a[p_required])) raise_template(st, st.s.boolerror, "required parameter");
    shared_settings shared =
        validate_shared(st, a[p_reference], a[p_skip], a[p_auto_help], a[p_help_notations], a[p_application_name],
                        a[p_application_version], a[p_application_description], [&](PyObject* v) {
                            // Every earlier validation may have run code: decide only now.
                            if (own_entry(st, self, st.s.version_checker)) return version_ok(v);
                            return version_passes(st, self, v);
                        });
    ref& reference = shared.reference;
    ref& help_notations = shared.help_notations;

    ref sliced = slice_from(reference.get(), a[p_skip]);
    const bool fallback = !truthy(help_notations.get());
    const record r(st, self, st.singlet);
    r.set(st.s.name, a[p_name]);
    r.set(st.s.notations, notations);
    r.set(st.s.capture_type, a[p_capture]);
    r.set(st.s.helptext, a[p_helptext]);
    if (a[p_default] == Py_Ellipsis) {
        if (equals(a[p_capture], st.s.boolean)) r.set(st.s.default_, Py_False);
    } else {
        r.set(st.s.default_, a[p_default]);
    }
    r.set(st.s.required, a[p_required]);
    r.set(st.s.reference, sliced.get());
    r.set(st.s.auto_help, a[p_auto_help]);
    r.set(st.s.help_notations, fallback ? st.default_help_notations : help_notations.get());
    r.set(st.s.application_name, a[p_application_name]);
    r.set(st.s.application_version, a[p_application_version]);
    r.set(st.s.application_description, a[p_application_description]);

    if (own_entry(st, self, st.s.partial_m)) {
        PyObject* args[] = {self, Py_True};
        return partial(st, call_args{args, nullptr});
    }
    PyObject* args[] = {Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.raise_error));
    call_method(self, st.s.partial_m, args, kwnames.get());
    return py_none();
}

}  // namespace tamsel::argument
