// Validation shared by the constructors of both classes.
#pragma once

#include "module/errors.hpp"
#include "module/records.hpp"

namespace tamsel {

// isinstance(value, typing.Iterable) and every item a str, or raise the
// template error for `display`; returns what is to be stored (the tuple of a
// one-shot iterator's items in its place).
inline ref checked_iterable(reading::context& ctx, PyObject* value, const char* display) {
    ref out;
    if (!ctx.is_iterable(value) || !walk_strings(ctx, value, out))
        raise_template(ctx.st, ctx.st.s.iterablerror, display);
    return out;
}

// The settings both constructors take and validate in the same order:
// reference, skip, auto_help, help_notations and the three application
// fields; `version_passes` decides the version format test of a str.
// Returns the reference and help notations to store.
struct shared_settings {
    ref reference;
    ref help_notations;
};

template <typename VersionTest>
shared_settings validate_shared(reading::context& ctx, PyObject* reference, PyObject* skip, PyObject* auto_help,
                                PyObject* help_notations, PyObject* app_name, PyObject* app_version,
                                PyObject* app_description, VersionTest version_passes) {
    module_state& st = ctx.st;
    shared_settings out;
    out.reference = checked_iterable(ctx, reference, "reference");
    if (!is_int(ctx, skip)) raise_with(st.parameter_error, "skip parameter must be of type <class 'int'>.");
    if (!is_bool(ctx, auto_help)) raise_with(st.parameter_error, "auto-help parameter must be of type <class 'bool'>.");
    out.help_notations = checked_iterable(ctx, help_notations, "help-notations");
    if (!is_str(ctx, app_name)) raise_template(st, st.s.strerror, "application-name");
    if (!(is_str(ctx, app_version) && version_passes(app_version)))
        raise_with(st.parameter_error,
                   "application-version provided is not in valid version format such as 1.0, 2.8.9, etc.");
    if (!is_str(ctx, app_description)) raise_template(st, st.s.strerror, "application-description");
    return out;
}

}  // namespace tamsel
