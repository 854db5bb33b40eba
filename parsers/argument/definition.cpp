// Defining an argument: the constructor's validations in their fixed order,
// the stored record, and the version format test.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "module/validation.hpp"

namespace tamsel::argument {

using reading::context;
using reading::kind;

// Returns true only for a str, or a str subclass, holding at least one "." anywhere: "1.0" and "."
// pass, "10" and b"1.0" fail. No other part of the version format is tested. The default
// application version, "1.0", passes.
bool version_ok(PyObject* candidate) {
    if (!PyUnicode_Check(candidate)) return false;
    return PyUnicode_FindChar(candidate, '.', 0, PyUnicode_GET_LENGTH(candidate), 1) >= 0;
}

// Backs the static method __version_format_checker__, so it ignores the state and takes the
// candidate as its only argument.
ref version_format_checker(module_state&, call_args a) { return py_bool(version_ok(a[0])); }

// When ctx.own finds the library's own checker still in place on self, the test runs directly with
// no call. Otherwise the overriding method is called with self and the candidate, and its result
// counts by truth, so a subclass can widen or narrow what passes.
bool version_passes(context& ctx, PyObject* self, PyObject* candidate) {
    module_state& st = ctx.st;
    if (ctx.own(self, kind::singlet, st.s.version_checker)) return version_ok(candidate);
    PyObject* args[] = {self, candidate};
    const ref result = ctx.call_method(st.s.version_checker, args, 2);
    return ctx.truth(result.get());
}

// The checks run in a fixed order, and the first that fails raises: name, notations, capture type,
// helptext, required, then the shared settings. Nothing is stored until all of them pass.
void construct(context& ctx, call_args a) {
    module_state& st = ctx.st;
    PyObject* self = a[p_self];
    PyObject* notations = a.varargs;

    if (!is_str(ctx, a[p_name])) raise_template(st, st.s.strerror, "name");
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(notations); i < n; ++i)
        if (!is_str(ctx, PyTuple_GET_ITEM(notations, i))) raise_template(st, st.s.strerror, "notations");
    {
        // The allowed capture types are read through class_attribute, so a subclass's own tuple
        // decides here.
        const ref allowed = class_attribute(ctx, self, kind::singlet, st.s.allowed_capture_types);
        if (!ctx.contains(allowed.get(), a[p_capture])) {
            // ParameterError.__capturetyperror__.format(self.__allowed_capture_types__)
            const ref tmpl = ctx.attr(st.parameter_error, st.s.capturetyperror);
            const ref format = ctx.attr(tmpl.get(), st.s.format);
            // The tuple is read again for the message rather than reusing `allowed`, as the host
            // expression in the comment reads it.
            const ref current = class_attribute(ctx, self, kind::singlet, st.s.allowed_capture_types);
            PyObject* args[] = {current.get()};
            const ref text = ctx.call(format.get(), args, 1);
            raise_with(st.parameter_error, text.get());
        }
    }
    if (!is_str(ctx, a[p_helptext])) raise_template(st, st.s.strerror, "help-text");
    if (!is_bool(ctx, a[p_required])) raise_template(st, st.s.boolerror, "required parameter");
    // The version test goes in as a callback, so an overriding checker on self also judges the
    // application version here.
    const shared_settings shared =
        validate_shared(ctx, a[p_reference], a[p_skip], a[p_auto_help], a[p_help_notations], a[p_application_name],
                        a[p_application_version], a[p_application_description],
                        [&](PyObject* v) { return version_passes(ctx, self, v); });

    put(ctx, self, kind::singlet, st.s.name, a[p_name]);
    put(ctx, self, kind::singlet, st.s.notations, notations);
    put(ctx, self, kind::singlet, st.s.capture_type, a[p_capture]);
    put(ctx, self, kind::singlet, st.s.helptext, a[p_helptext]);
    // Ellipsis means no default was given. Only a boolean capture then stores False; other capture
    // types store no default record, and parse_with answers None for them when absent.
    if (a[p_default] == Py_Ellipsis) {
        const ref capture = get(ctx, self, kind::singlet, st.s.capture_type);
        if (equal(ctx, capture.get(), st.s.boolean)) put(ctx, self, kind::singlet, st.s.default_, Py_False);
    } else {
        put(ctx, self, kind::singlet, st.s.default_, a[p_default]);
    }
    put(ctx, self, kind::singlet, st.s.required, a[p_required]);
    {
        // The stored reference is the shared reference after sliced applies skip, which layout
        // defaults to 1.
        const ref reference = sliced(ctx, shared.reference.get(), a[p_skip]);
        put(ctx, self, kind::singlet, st.s.reference, reference.get());
    }
    put(ctx, self, kind::singlet, st.s.auto_help, a[p_auto_help]);
    PyObject* help_notations = shared.help_notations.get();
    // An empty or false help-notations value falls back to the module's default help notations.
    put(ctx, self, kind::singlet, st.s.help_notations,
        ctx.truth(help_notations) ? help_notations : st.default_help_notations);
    put(ctx, self, kind::singlet, st.s.application_name, a[p_application_name]);
    put(ctx, self, kind::singlet, st.s.application_version, a[p_application_version]);
    put(ctx, self, kind::singlet, st.s.application_description, a[p_application_description]);

    // self.__partial__(raise_error=True)
    if (ctx.own(self, kind::singlet, st.s.partial_m)) {
        // When the own __partial__ is in place, the presence scan runs directly. Otherwise the
        // override is called with self as the one positional argument and True as raise_error,
        // passed by keyword.
        presence_scan(ctx, self, Py_True);
        return;
    }
    PyObject* args[] = {self, Py_True};
    const ref kwnames = ref::steal(PyTuple_Pack(1, st.s.raise_error));
    ctx.call_method(st.s.partial_m, args, 1, kwnames.get());
}

// Returns None, as __init__ must.
ref init(module_state& st, call_args a) {
    context ctx(st);
    construct(ctx, a);
    return py_none();
}

}  // namespace tamsel::argument
