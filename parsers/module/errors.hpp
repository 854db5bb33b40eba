// Raising the module's errors: every error is built with exactly one
// positional argument, its message.
#pragma once

#include "module/state.hpp"

namespace tamsel {

// Builds `cls(message)` and raises it.
[[noreturn]] inline void raise_with(PyObject* cls, PyObject* message) {
    ref exc = call(cls, message);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
    throw_error();
}

[[noreturn]] inline void raise_with(PyObject* cls, const char* message) {
    ref text = new_str(message);
    raise_with(cls, text.get());
}

// Raises `ParameterError(ParameterError.<template>.format(arg))`.
[[noreturn]] inline void raise_template(module_state& st, PyObject* template_name, PyObject* arg) {
    ref cls = ref::borrow(st.parameter_error);
    ref tmpl = get_attr(cls.get(), template_name);
    ref message = ref::steal(PyObject_CallMethodOneArg(tmpl.get(), st.s.format, arg));
    raise_with(cls.get(), message.get());
}

[[noreturn]] inline void raise_template(module_state& st, PyObject* template_name, const char* arg) {
    ref text = new_str(arg);
    raise_template(st, template_name, text.get());
}

// The host's `format(o, "")`.
inline ref format_of(module_state& st, PyObject* o) { return ref::steal(PyObject_Format(o, st.s.empty)); }

}  // namespace tamsel
