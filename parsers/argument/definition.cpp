// Defining an argument: the constructor's validations in their fixed order,
// the stored record, and the version format test.
#include "argument/search.hpp"
#include "reading/context.hpp"
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/record.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "module/validation.hpp"

namespace tamsel::argument {

namespace {

// Whether the class attribute `name` of the exact, unmodified argument
// `self` is still the entry we built: an unchanged class holds the same
// entry, and only a property or a static method could have been changed in
// place since.
bool class_entry_is_own(module_state& st, PyObject* self, PyObject* name) {
    if (!exact_singlet(st, self)) return false;
    PyObject* entry = _PyType_Lookup(Py_TYPE(self), name);
    return entry && ((!Py_IS_TYPE(entry, &PyProperty_Type) && !Py_IS_TYPE(entry, &PyStaticMethod_Type)) ||
                     descriptor_intact(st.singlet_parts, entry));
}

// Whether `self.<name>` is our class's own entry, decided afresh: every
// validation before it may have run code that changed the class.
bool own_entry(module_state& st, PyObject* self, PyObject* name) {
    if (class_entry_is_own(st, self, name)) {
        PyObject* own = instance_dict(self);
        if (!own || (PyDict_CheckExact(own) && PyDict_GET_SIZE(own) == 0)) return true;
        ref d = plain_dict(self);
        return d && !plain_get(d.get(), name);
    }
    reading::context ctx(st);
    return ctx.own(self, reading::kind::singlet, name);
}

// Whether `self` is an unmodified argument with an empty record: storing
// into it then runs no code (no earlier values to release, only str keys).
bool fresh_record(module_state& st, PyObject* self) {
    if (!exact_singlet(st, self) || !intact_singlet(st)) return false;
    PyObject* d = instance_dict(self);
    return d && PyDict_CheckExact(d) && PyDict_GET_SIZE(d) == 0;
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
        int member = plain_contains(allowed.get(), a[p_capture]);
        if (member < 0) member = contains(allowed.get(), a[p_capture]);
        if (!member) {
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
    // Whether nothing can run from here to the presence scan, so that it may
    // take the settings as stored.
    const bool fresh = fresh_record(st, self) && PyUnicode_CheckExact(a[p_capture]);
    const record stored_to(st, self, st.singlet);
    // Into a fresh record straight, as nothing can replace it meanwhile.
    const ref fresh_dict = fresh ? ref::borrow(instance_dict(self)) : ref{};
    struct {
        const record& r;
        PyObject* d;
        void set(PyObject* name, PyObject* value) const {
            if (d) check_int(PyDict_SetItem(d, name, value));
            else r.set(name, value);
        }
    } r{stored_to, fresh_dict.get()};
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
    PyObject* stored_help = fallback ? st.default_help_notations : help_notations.get();
    r.set(st.s.help_notations, stored_help);
    r.set(st.s.application_name, a[p_application_name]);
    r.set(st.s.application_version, a[p_application_version]);
    r.set(st.s.application_description, a[p_application_description]);

    // A fresh record holds only the settings just stored, none of which
    // shadows the method.
    if (fresh ? class_entry_is_own(st, self, st.s.partial_m) : own_entry(st, self, st.s.partial_m)) {
        const stored_settings stored{a[p_capture], notations,       sliced.get(),
                                     a[p_auto_help], stored_help, a[p_required]};
        presence_scan(st, self, Py_True, fresh ? &stored : nullptr);
        return py_none();
    }
    PyObject* args[] = {Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.raise_error));
    call_method(self, st.s.partial_m, args, kwnames.get());
    return py_none();
}

}  // namespace tamsel::argument
