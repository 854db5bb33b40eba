// Validation shared by the constructors of both classes.
#pragma once

#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/records.hpp"

namespace tamsel {

// isinstance(value, Iterable) and every item a str, or raise the template
// error for `display`; a one-shot iterator comes back as its items' tuple.
inline ref checked_iterable(module_state& st, PyObject* value, const char* display) {
    // The tokens the presence scan remembers are exact strs already.
    if (PyList_CheckExact(value) && remembered_tokens(st, value)) return ref::borrow(value);
    ref replacement;
    if (!is_iterable(st, value) || !all_str_items(value, &replacement))
        raise_template(st, st.s.iterablerror, display);
    return replacement ? replacement : ref::borrow(value);
}

// The settings both constructors take and validate in the same order:
// reference, skip, auto_help, help_notations and the three application
// fields; `version_passes` decides the version format test. Returns the
// reference and help notations to store.
struct shared_settings {
    ref reference;
    ref help_notations;
};

template <typename VersionTest>
shared_settings validate_shared(module_state& st, PyObject* reference, PyObject* skip, PyObject* auto_help,
                                PyObject* help_notations, PyObject* app_name, PyObject* app_version,
                                PyObject* app_description, VersionTest version_passes) {
    shared_settings out;
    out.reference = checked_iterable(st, reference, "reference");
    if (!is_int(skip)) raise_with(st.parameter_error, "skip parameter must be of type <class 'int'>.");
    if (!is_bool(auto_help)) raise_with(st.parameter_error, "auto-help parameter must be of type <class 'bool'>.");
    out.help_notations = checked_iterable(st, help_notations, "help-notations");
    if (!is_str(app_name)) raise_template(st, st.s.strerror, "application-name");
    if (!is_str(app_version) || !version_passes(app_version))
        raise_with(st.parameter_error,
                   "application-version provided is not in valid version format such as 1.0, 2.8.9, etc.");
    if (!is_str(app_description)) raise_template(st, st.s.strerror, "application-description");
    return out;
}

}  // namespace tamsel
