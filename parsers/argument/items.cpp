// Item access with hyphenated keys, and the text form of an argument.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"

namespace tamsel::argument {

namespace {

[[noreturn]] void raise_key_error(module_state& st, PyObject* key, const char* tail) {
    ref text = format_of(st, key);
    ref message =
        ref::steal(PyUnicode_FromFormat("'%U' attribute cannot be %s using square brackets.", text.get(), tail));
    raise_with(PyExc_AttributeError, message.get());
}

}  // namespace

// key.replace("-", "_"), as the attribute name a key reaches.
ref attribute_name(module_state& st, PyObject* key) {
    if (PyUnicode_CheckExact(key)) return ref::steal(PyUnicode_Replace(key, st.s.dash, st.s.underscore, -1));
    return ref::steal(PyObject_CallMethodObjArgs(key, st.s.replace, st.s.dash, st.s.underscore, nullptr));
}

ref getitem(module_state& st, call_args a) {
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        ref keys = get_attr(self, st.s.attrs);
        if (!contains(keys.get(), key)) raise_key_error(st, key, "accessed");
    }
    if (equals(key, st.s.present)) return get_attr(self, st.s.present_p);
    if (equals(key, st.s.notpresent)) return get_attr(self, st.s.notpresent_p);
    if (equals(key, st.s.notation)) return get_attr(self, st.s.notation_p);
    if (equals(key, st.s.index)) return get_attr(self, st.s.index_p);
    ref attr = attribute_name(st, key);
    ref value = get_optional_attr(self, attr.get());
    return value ? value : py_none();
}

namespace {

// isinstance(v, Iterable) and not isinstance(v, str) and every item a str.
bool iterable_of_str_not_str(module_state& st, PyObject* value, ref* replacement) {
    return is_iterable(st, value) && !PyUnicode_Check(value) && all_str_items(value, replacement);
}

}  // namespace

ref setitem(module_state& st, call_args a) {
    PyObject* self = a[0];
    PyObject* key = a[1];
    ref value = ref::borrow(a[2]);
    {
        ref refused = ref::steal(PyTuple_Pack(4, st.s.present, st.s.notpresent, st.s.notation, st.s.index));
        ref keys = get_attr(self, st.s.attrs);
        if (contains(refused.get(), key) || !contains(keys.get(), key)) raise_key_error(st, key, "set");
    }
    auto fail = [](const char* message) { raise_with(PyExc_AttributeError, message); };
    ref replacement;
    if (equals(key, st.s.name)) {
        if (!is_str(value.get())) fail("name attribute must be of type <class 'str'>.");
    } else if (equals(key, st.s.notations)) {
        if (!iterable_of_str_not_str(st, value.get(), &replacement))
            fail("notations attribute must be an iterable of strings.");
    } else if (equals(key, st.s.k_capture_type)) {
        if (!contains(st.capture_types, value.get()))
            fail("capture-type must be any one of 'auto', 'single' or 'boolean'.");
    } else if (equals(key, st.s.helptext)) {
        if (!is_str(value.get())) fail("helptext attribute must be of type <class 'str'>.");
    } else if (equals(key, st.s.required)) {
        if (!is_bool(value.get())) fail("required attribute must of type <class 'bool'>.");
    } else if (equals(key, st.s.reference)) {
        if (!iterable_of_str_not_str(st, value.get(), &replacement))
            fail("reference attribute must be an iterable of strings.");
    } else if (equals(key, st.s.k_auto_help)) {
        if (!is_bool(value.get())) fail("auto-help attribute must be of type <class 'bool'>.");
    } else if (equals(key, st.s.k_help_notations)) {
        if (!iterable_of_str_not_str(st, value.get(), &replacement))
            fail("help-notations must be an iterable of strings.");
    } else if (equals(key, st.s.k_application_name)) {
        if (!is_str(value.get())) fail("application-name attribute must be of type <class 'str'>.");
    } else if (equals(key, st.s.k_application_version)) {
        if (!version_passes(st, self, value.get()))
            fail("application-version attribute must be of type <class 'str'> and in valid version format.");
    } else if (equals(key, st.s.k_application_description)) {
        if (!is_str(value.get())) fail("application-description attribute must be of type <class 'str'>.");
    }
    if (replacement) value = replacement;
    ref attr = attribute_name(st, key);
    set_attr(self, attr.get(), value.get());
    PyObject* args[] = {Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.raise_error));
    call_method(self, st.s.partial_m, args, kwnames.get());
    return py_none();
}

ref delitem(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "attributes cannot be deleted using square brackets.");
}

ref str(module_state& st, call_args a) {
    ref notations = get_attr(a[0], st.s.notations);
    ref sep = new_str(", ");
    ref joined = ref::steal(PyUnicode_Join(sep.get(), notations.get()));
    return ref::steal(PyUnicode_FromFormat("singlet(%U)", joined.get()));
}

ref repr(module_state&, call_args a) { return str_of(a[0]); }

}  // namespace tamsel::argument
