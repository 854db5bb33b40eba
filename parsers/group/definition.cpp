// Defining a group: the constructor's validations, item access with
// hyphenated keys, and the guard properties `__readonly__` and `__base__`.
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "module/validation.hpp"

namespace tamsel::group {

namespace {

[[noreturn]] void raise_key_error(module_state& st, PyObject* key, const char* what) {
    ref text = format_of(st, key);
    ref message = ref::steal(PyUnicode_FromFormat("attribute %U cannot be %s using sqare brackets.", text.get(), what));
    raise_with(PyExc_AttributeError, message.get());
}

}  // namespace

// singlet.__version_format_checker__(candidate), truth-tested.
bool version_passes(module_state& st, PyObject* candidate) {
    PyObject* args[] = {candidate};
    ref result = call_method(st.singlet, st.s.version_checker, args);
    return truthy(result.get());
}

ref init(module_state& st, call_args a) {
    PyObject* self = a[p_self];
    if (!is_str(a[p_name])) raise_template(st, st.s.strerror, "name");
    if (!is_str(a[p_helptext])) raise_template(st, st.s.strerror, "help-text");
    shared_settings shared = validate_shared(
        st, a[p_reference], a[p_skip], a[p_auto_help], a[p_help_notations], a[p_application_name],
        a[p_application_version], a[p_application_description], [&](PyObject* v) { return version_passes(st, v); });
    ref& reference = shared.reference;
    ref& help_notations = shared.help_notations;
    if (a[p_parent] != Py_None && !is_singlets(st, a[p_parent]))
        raise_with(st.parameter_error, "parent parameter must be of the type 'singlets' or None.");

    ref sliced = slice_from(reference.get(), a[p_skip]);
    ref collection = ref::steal(PyDict_New());
    set_attr(self, st.s.name, a[p_name]);
    set_attr(self, st.s.parent, a[p_parent]);
    set_attr(self, st.s.helptext, a[p_helptext]);
    set_attr(self, st.s.reference, sliced.get());
    set_attr(self, st.s.collection, collection.get());
    set_attr(self, st.s.base, Py_None);
    set_attr(self, st.s.ispresent, Py_False);
    set_attr(self, st.s.auto_help, a[p_auto_help]);
    set_attr(self, st.s.help_notations, help_notations.get());
    set_attr(self, st.s.application_name, a[p_application_name]);
    set_attr(self, st.s.application_version, a[p_application_version]);
    set_attr(self, st.s.application_description, a[p_application_description]);
    return py_none();
}

ref getitem(module_state& st, call_args a) {
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        ref keys = get_attr(self, st.s.attrs);
        if (!contains(keys.get(), key)) raise_key_error(st, key, "accessed");
    }
    if (equals(key, st.s.present)) return get_attr(self, st.s.ispresent);
    if (equals(key, st.s.notpresent)) {
        ref present = get_attr(self, st.s.ispresent);
        return py_bool(!truthy(present.get()));
    }
    if (equals(key, st.s.base)) return get_attr(self, st.s.base_p);
    ref attr = argument::attribute_name(st, key);
    ref value = get_optional_attr(self, attr.get());
    return value ? value : py_none();
}

ref setitem(module_state& st, call_args a) {
    PyObject* self = a[0];
    PyObject* key = a[1];
    ref value = ref::borrow(a[2]);
    {
        ref refused = ref::steal(PyTuple_Pack(3, st.s.present, st.s.notpresent, st.s.collection));
        ref keys = get_attr(self, st.s.attrs);
        if (contains(refused.get(), key) || !contains(keys.get(), key)) raise_key_error(st, key, "set");
    }
    auto fail = [](const char* message) { raise_with(PyExc_AttributeError, message); };
    ref replacement;
    if (equals(key, st.s.name)) {
        if (!is_str(value.get())) fail("name of the singlets collection must be of type <class 'str'>.");
    } else if (equals(key, st.s.parent)) {
        if (value.get() != Py_None && !is_singlets(st, value.get()))
            fail("parent of a singlets object can only be another singlets object, or None.");
    } else if (equals(key, st.s.helptext)) {
        if (!is_str(value.get())) fail("help-text of singlets object must be of type <class 'str'>.");
    } else if (equals(key, st.s.reference)) {
        if (!is_iterable(st, value.get()) || !all_str_items(value.get(), &replacement))
            fail("reference attribute of singlets object must be an iterable of strings.");
    } else if (equals(key, st.s.k_auto_help)) {
        if (!is_bool(value.get())) fail("auto-help attribute expects a bool value.");
    } else if (equals(key, st.s.k_help_notations)) {
        if (!is_iterable(st, value.get()) || !all_str_items(value.get(), &replacement))
            fail("help-notations attribute expects an iterable of strings.");
    } else if (equals(key, st.s.k_application_name)) {
        if (!is_str(value.get())) fail("application-name attribute expects a string value.");
    } else if (equals(key, st.s.k_application_version)) {
        if (!version_passes(st, value.get()))
            fail("application-version expects a string value which is in valid version format.");
    } else if (equals(key, st.s.k_application_description)) {
        if (!is_str(value.get())) fail("application-description attribute expects a string value.");
    } else if (equals(key, st.s.base)) {
        if (!is_singlet(st, value.get())) fail("base attribute expects a singlet object.");
        // Read everything the replacement needs before changing anything.
        ref new_name = get_attr(value.get(), st.s.name);
        ref collection = get_attr(self, st.s.collection);
        ref old = get_attr(self, st.s.base);
        if (old.get() != Py_None) check_int(PyObject_DelItem(collection.get(), old.get()));
        set_attr(self, st.s.base, new_name.get());
        ref current = get_attr(self, st.s.base);
        check_int(PyObject_SetItem(collection.get(), current.get(), value.get()));
        return py_none();
    }
    if (replacement) value = replacement;
    ref attr = argument::attribute_name(st, key);
    set_attr(self, attr.get(), value.get());
    return py_none();
}

ref delitem(module_state& st, call_args a) {
    ref text = format_of(st, a[1]);
    ref message = ref::steal(PyUnicode_FromFormat("cannot delete attribute %U of singlets class.", text.get()));
    raise_with(PyExc_AttributeError, message.get());
}

ref readonly_get(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "No property named __readonly__ found in singlets class.");
}

ref readonly_set(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlets class are read-only and doesn't support assignment.");
}

ref readonly_del(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlets class are read-only and doesn't suport deletion.");
}

ref base_get(module_state& st, call_args a) {
    ref base = get_attr(a[0], st.s.base);
    if (base.get() == Py_None) return base;
    ref collection = get_attr(a[0], st.s.collection);
    return ref::steal(PyObject_GetItem(collection.get(), base.get()));
}

}  // namespace tamsel::group
