// Defining a group: the constructor's validations, item access with
// hyphenated keys, and the guard properties `__readonly__` and `__base__`.
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "module/validation.hpp"

namespace tamsel::group {

using reading::context;
using reading::kind;

namespace {

// "attribute " + format(name, "") + tail
[[noreturn]] void raise_key_error(context& ctx, PyObject* key, const char* tail) {
    // The key is formatted through the context rather than required to be a str, so a key of any
    // type yields a message naming it.
    const ref text = ctx.format(key);
    raise_with(PyExc_AttributeError, message(ctx, "attribute ", text.get(), tail).get());
}

// singlet.__version_format_checker__(candidate), truth-tested.
bool version_passes(context& ctx, PyObject* candidate) {
    module_state& st = ctx.st;
    // When the singlet class still holds this module's own checker, the candidate is checked
    // directly without a Python call. A replaced `__version_format_checker__` is called instead,
    // with the class as its first argument, and its result counts by truth.
    if (reading::own_class_entry(st, st.singlet, st.s.version_checker)) return argument::version_ok(candidate);
    PyObject* args[] = {st.singlet, candidate};
    const ref result = ctx.call_method(st.s.version_checker, args, 2);
    return ctx.truth(result.get());
}

// self.__base__ as our own getter computes it.
ref base_of(context& ctx, PyObject* self) {
    module_state& st = ctx.st;
    // The `base` slot holds an argument's name, not the argument, so this slot alone answers the
    // None case.
    ref base = get(ctx, self, kind::singlets, st.s.base);
    if (base.get() == Py_None) return base;
    // `base` is read again after `collection` rather than reused, so the key is the slot's value
    // at lookup time.
    const ref collection = get(ctx, self, kind::singlets, st.s.collection);
    const ref key = get(ctx, self, kind::singlets, st.s.base);
    return ctx.item(collection.get(), key.get());
}

}  // namespace

// Every check runs before the first `put`, so a construction that raises leaves no slot written on
// `self`.
void construct(context& ctx, call_args a) {
    module_state& st = ctx.st;
    PyObject* self = a[p_self];
    // The template takes the parameter's label, so `name` and `helptext` share one error text.
    if (!is_str(ctx, a[p_name])) raise_template(st, st.s.strerror, "name");
    if (!is_str(ctx, a[p_helptext])) raise_template(st, st.s.strerror, "help-text");
    // The version check is passed as a callback so that validation honors a replaced checker on
    // the singlet class.
    const shared_settings shared = validate_shared(
        ctx, a[p_reference], a[p_skip], a[p_auto_help], a[p_help_notations], a[p_application_name],
        a[p_application_version], a[p_application_description], [&](PyObject* v) { return version_passes(ctx, v); });
    if (!(ctx.is_group(a[p_parent]) || a[p_parent] == Py_None))
        raise_with(st.parameter_error, "parent parameter must be of the type 'singlets' or None.");

    // Most slots keep the raw argument. `reference` and `help_notations` take the forms
    // `validate_shared` produced.
    put(ctx, self, kind::singlets, st.s.name, a[p_name]);
    put(ctx, self, kind::singlets, st.s.parent, a[p_parent]);
    put(ctx, self, kind::singlets, st.s.helptext, a[p_helptext]);
    {
        // The stored reference is the validated one cut by `skip`, not the object the caller
        // passed.
        const ref reference = sliced(ctx, shared.reference.get(), a[p_skip]);
        put(ctx, self, kind::singlets, st.s.reference, reference.get());
    }
    {
        // Each group gets a new, empty dict of its own, which registration later fills with
        // name-to-member entries.
        const ref collection = ref::steal(PyDict_New());
        put(ctx, self, kind::singlets, st.s.collection, collection.get());
    }
    // A new group has no base and is not present, so `base_of` and the `present` key both answer
    // from these two values.
    put(ctx, self, kind::singlets, st.s.base, Py_None);
    put(ctx, self, kind::singlets, st.s.ispresent, Py_False);
    put(ctx, self, kind::singlets, st.s.auto_help, a[p_auto_help]);
    put(ctx, self, kind::singlets, st.s.help_notations, shared.help_notations.get());
    put(ctx, self, kind::singlets, st.s.application_name, a[p_application_name]);
    put(ctx, self, kind::singlets, st.s.application_version, a[p_application_version]);
    put(ctx, self, kind::singlets, st.s.application_description, a[p_application_description]);
}

// This wraps `construct` in a fresh context and returns None, as `__init__` must.
ref init(module_state& st, call_args a) {
    context ctx(st);
    construct(ctx, a);
    return py_none();
}

ref getitem(module_state& st, call_args a) {
    context ctx(st);
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        const ref keys = class_attribute(ctx, self, kind::singlets, st.s.attrs);
        // Only the names in the class's `__attrs__` are reachable by brackets. Any other key fails
        // before any slot is read.
        if (!ctx.contains(keys.get(), key)) raise_key_error(ctx, key, " cannot be accessed using sqare brackets.");
    }
    // `present` reads the `ispresent` slot. `notpresent` is computed from it on each read, so the
    // two can never disagree.
    if (ctx.equal(key, st.s.present)) return get(ctx, self, kind::singlets, st.s.ispresent);
    if (ctx.equal(key, st.s.notpresent)) {
        const ref present = get(ctx, self, kind::singlets, st.s.ispresent);
        return py_bool(!ctx.truth(present.get()));
    }
    if (ctx.equal(key, st.s.base)) {
        // The module's own `__base__` getter is computed directly. An overriding property is
        // honored through ordinary attribute access.
        if (ctx.own(self, kind::singlets, st.s.base_p)) return base_of(ctx, self);
        return ctx.attr(self, st.s.base_p);
    }
    // getattr(self, name.replace("-", "_"), None); an exact-str key is one of
    // the record's attribute names.
    const ref attr = argument::attribute_name(ctx, key);
    // An exact str key reads the record slot directly. A str subclass, or a derived name that is
    // not an exact str, goes through the generic lookup. A missing attribute gives None.
    const ref value = PyUnicode_CheckExact(key) && PyUnicode_CheckExact(attr.get())
                          ? get_optional(ctx, self, kind::singlets, attr.get())
                          : ctx.optional_attr(self, attr.get());
    return value ? value : py_none();
}

ref setitem(module_state& st, call_args a) {
    context ctx(st);
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        // These three keys are refused before membership is tested, so they can be read by
        // brackets but never set by them.
        const ref refused = ref::steal(PyTuple_Pack(3, st.s.present, st.s.notpresent, st.s.collection));
        if (ctx.contains(refused.get(), key)) raise_key_error(ctx, key, " cannot be set using sqare brackets.");
        const ref keys = class_attribute(ctx, self, kind::singlets, st.s.attrs);
        if (!ctx.contains(keys.get(), key)) raise_key_error(ctx, key, " cannot be set using sqare brackets.");
    }
    // The value is held as an owning reference so that `strings` can swap in the walked items
    // before storing.
    ref value = ref::borrow(a[2]);
    auto fail = [](const char* text) { raise_with(PyExc_AttributeError, text); };
    // An iterable of strs (a str passes); a one-shot iterator is stored as
    // the items the test took from it.
    auto strings = [&](const char* text) {
        if (!ctx.is_iterable(value.get())) fail(text);
        ref walked;
        if (!walk_strings(ctx, value.get(), walked)) fail(text);
        value = std::move(walked);
    };
    if (ctx.equal(key, st.s.name)) {
        if (!is_str(ctx, value.get())) fail("name of the singlets collection must be of type <class 'str'>.");
    } else if (ctx.equal(key, st.s.parent)) {
        if (!(ctx.is_group(value.get()) || value.get() == Py_None))
            fail("parent of a singlets object can only be another singlets object, or None.");
    } else if (ctx.equal(key, st.s.helptext)) {
        if (!is_str(ctx, value.get())) fail("help-text of singlets object must be of type <class 'str'>.");
    } else if (ctx.equal(key, st.s.reference)) {
        strings("reference attribute of singlets object must be an iterable of strings.");
    } else if (ctx.equal(key, st.s.k_auto_help)) {
        if (!is_bool(ctx, value.get())) fail("auto-help attribute expects a bool value.");
    } else if (ctx.equal(key, st.s.k_help_notations)) {
        strings("help-notations attribute expects an iterable of strings.");
    } else if (ctx.equal(key, st.s.k_application_name)) {
        if (!is_str(ctx, value.get())) fail("application-name attribute expects a string value.");
    } else if (ctx.equal(key, st.s.k_application_version)) {
        if (!version_passes(ctx, value.get()))
            fail("application-version expects a string value which is in valid version format.");
    } else if (ctx.equal(key, st.s.k_application_description)) {
        if (!is_str(ctx, value.get())) fail("application-description attribute expects a string value.");
    } else if (ctx.equal(key, st.s.base)) {
        // `base` accepts only an argument object. Every other key that has no branch here is
        // stored without a check.
        if (!ctx.is_argument(value.get())) fail("base attribute expects a singlet object.");
    }
    // Every key except `base` is stored under its underscored name. For example, `help-notations`
    // is stored as `help_notations`.
    if (!ctx.equal(key, st.s.base)) {
        const ref attr = argument::attribute_name(ctx, key);
        store(ctx, self, attr.get(), value.get());
        return py_none();
    }
    // The old base argument leaves the collection, the new one takes its
    // place under its own name.
    const ref old = get(ctx, self, kind::singlets, st.s.base);
    if (old.get() != Py_None) {
        const ref collection = get(ctx, self, kind::singlets, st.s.collection);
        const ref name = get(ctx, self, kind::singlets, st.s.base);
        ctx.del_item(collection.get(), name.get());
    }
    // The name is captured at assignment, so renaming the argument later does not move the base.
    const ref new_name = get(ctx, value.get(), kind::singlet, st.s.name);
    put(ctx, self, kind::singlets, st.s.base, new_name.get());
    const ref collection = get(ctx, self, kind::singlets, st.s.collection);
    // The name is re-read from the slot after the `put` and is the key the new argument is stored
    // under. An existing member of that name is replaced.
    const ref name = get(ctx, self, kind::singlets, st.s.base);
    ctx.set_item(collection.get(), name.get(), value.get());
    return py_none();
}

// Every key is refused, including those in `__attrs__`.
ref delitem(module_state& st, call_args a) {
    context ctx(st);
    const ref text = ctx.format(a[1]);
    raise_with(PyExc_AttributeError, message(ctx, "cannot delete attribute ", text.get(), " of singlets class.").get());
}

// `__readonly__` raises on get, set and delete alike. The guarded setters and deleters of other
// properties reach it so that those writes fail.
ref readonly_get(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "No property named __readonly__ found in singlets class.");
}

ref readonly_set(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlets class are read-only and doesn't support assignment.");
}

ref readonly_del(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "properties of singlets class are read-only and doesn't suport deletion.");
}

// The property shares `base_of` with `getitem`, so brackets and attribute access give the same
// base.
ref base_get(module_state& st, call_args a) {
    context ctx(st);
    return base_of(ctx, a[0]);
}

}  // namespace tamsel::group
