// Item access with hyphenated keys, and the text form of an argument.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"

namespace tamsel::argument {

using reading::context;
using reading::kind;

namespace {

// "'" + format(name, "") + tail
[[noreturn]] void raise_key_error(context& ctx, PyObject* key, const char* tail) {
    // format(key, "") gives text even for a non-str key. The error is an AttributeError, not a
    // KeyError.
    const ref text = ctx.format(key);
    raise_with(PyExc_AttributeError, message(ctx, "'", text.get(), tail).get());
}

constexpr const char* read_refused = "' attribute cannot be accessed using square brackets.";
constexpr const char* write_refused = "' attribute cannot be set using square brackets.";

}  // namespace

// Maps a bracket key to an attribute name by turning every "-" into "_", so "capture-type" becomes
// "capture_type". An exact str is replaced directly; any other key has its own replace method
// called with the same arguments.
ref attribute_name(context& ctx, PyObject* key) {
    module_state& st = ctx.st;
    if (PyUnicode_CheckExact(key)) return ref::steal(PyUnicode_Replace(key, st.s.dash, st.s.underscore, -1));
    PyObject* args[] = {key, st.s.dash, st.s.underscore};
    return ctx.call_method(st.s.replace, args, 3);
}

// An overriding __notpresent__ is read as an attribute; otherwise the answer is the negated truth
// of the presence.
ref notpresent_of(context& ctx, PyObject* argument) {
    if (!ctx.own(argument, kind::singlet, ctx.st.s.notpresent_p)) return ctx.attr(argument, ctx.st.s.notpresent_p);
    const ref present = presence(ctx, argument);
    return py_bool(!ctx.truth(present.get()));
}

// The key must be in the class's __attrs__. The four computed keys are answered by their own
// logic; any other key is read under its translated name, and a missing attribute gives None
// rather than an error.
ref getitem(module_state& st, call_args a) {
    context ctx(st);
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        const ref keys = class_attribute(ctx, self, kind::singlet, st.s.attrs);
        if (!ctx.contains(keys.get(), key)) raise_key_error(ctx, key, read_refused);
    }
    if (ctx.equal(key, st.s.present)) return presence(ctx, self);
    if (ctx.equal(key, st.s.notpresent)) return notpresent_of(ctx, self);
    if (ctx.equal(key, st.s.notation)) return ctx.notation(self);
    if (ctx.equal(key, st.s.index)) return ctx.index(self);
    // getattr(self, name.replace("-", "_"), None); an exact-str key is one of
    // the record's attribute names.
    const ref attr = attribute_name(ctx, key);
    // Only when both the key and the translated name are exact strs is the value read straight
    // from the record; otherwise it is looked up as an optional attribute.
    const ref value = PyUnicode_CheckExact(key) && PyUnicode_CheckExact(attr.get())
                          ? get_optional(ctx, self, kind::singlet, attr.get())
                          : ctx.optional_attr(self, attr.get());
    return value ? value : py_none();
}

ref setitem(module_state& st, call_args a) {
    context ctx(st);
    PyObject* self = a[0];
    PyObject* key = a[1];
    {
        // The computed keys are refused first, even though they are listed in __attrs__, so they
        // are never writable.
        const ref refused = ref::steal(PyTuple_Pack(4, st.s.present, st.s.notpresent, st.s.notation, st.s.index));
        if (ctx.contains(refused.get(), key)) raise_key_error(ctx, key, write_refused);
        const ref keys = class_attribute(ctx, self, kind::singlet, st.s.attrs);
        if (!ctx.contains(keys.get(), key)) raise_key_error(ctx, key, write_refused);
    }
    ref value = ref::borrow(a[2]);
    auto fail = [](const char* text) { raise_with(PyExc_AttributeError, text); };
    // An iterable of strs that is not a str itself; a one-shot iterator is
    // stored as the items the test took from it.
    auto strings = [&](const char* text) {
        // A str is iterable but refused: "abc" as notations fails rather than becoming "a", "b",
        // "c".
        if (!ctx.is_iterable(value.get()) || is_str(ctx, value.get())) fail(text);
        ref walked;
        if (!walk_strings(ctx, value.get(), walked)) fail(text);
        value = std::move(walked);
    };
    if (ctx.equal(key, st.s.name)) {
        if (!is_str(ctx, value.get())) fail("name attribute must be of type <class 'str'>.");
    } else if (ctx.equal(key, st.s.notations)) {
        strings("notations attribute must be an iterable of strings.");
    } else if (ctx.equal(key, st.s.k_capture_type)) {
        // The test uses the tuple kept in module state, not the class attribute read by construct,
        // so a subclass's own __allowed_capture_types__ does not change what is accepted here.
        if (!ctx.contains(st.capture_types, value.get()))
            fail("capture-type must be any one of 'auto', 'single' or 'boolean'.");
    } else if (ctx.equal(key, st.s.helptext)) {
        if (!is_str(ctx, value.get())) fail("helptext attribute must be of type <class 'str'>.");
    } else if (ctx.equal(key, st.s.required)) {
        if (!is_bool(ctx, value.get())) fail("required attribute must of type <class 'bool'>.");
    } else if (ctx.equal(key, st.s.reference)) {
        strings("reference attribute must be an iterable of strings.");
    } else if (ctx.equal(key, st.s.k_auto_help)) {
        if (!is_bool(ctx, value.get())) fail("auto-help attribute must be of type <class 'bool'>.");
    } else if (ctx.equal(key, st.s.k_help_notations)) {
        strings("help-notations must be an iterable of strings.");
    } else if (ctx.equal(key, st.s.k_application_name)) {
        if (!is_str(ctx, value.get())) fail("application-name attribute must be of type <class 'str'>.");
    } else if (ctx.equal(key, st.s.k_application_version)) {
        // The same version test as the constructor's, so an overriding checker also applies here.
        if (!version_passes(ctx, self, value.get()))
            fail("application-version attribute must be of type <class 'str'> and in valid version format.");
    } else if (ctx.equal(key, st.s.k_application_description)) {
        if (!is_str(ctx, value.get())) fail("application-description attribute must be of type <class 'str'>.");
    }
    {
        // A key with no branch above, "default", is stored unchecked. Help notations are stored as
        // given, with no fallback to the defaults that construct applies.
        const ref attr = attribute_name(ctx, key);
        store(ctx, self, attr.get(), value.get());
    }
    // self.__partial__(raise_error=True)
    if (ctx.own(self, kind::singlet, st.s.partial_m)) {
        presence_scan(ctx, self, Py_True);
        return py_none();
    }
    PyObject* args[] = {self, Py_True};
    const ref kwnames = ref::steal(PyTuple_Pack(1, st.s.raise_error));
    ctx.call_method(st.s.partial_m, args, 1, kwnames.get());
    return py_none();
}

// Always raises, whatever the key, and deletes nothing.
ref delitem(module_state&, call_args) {
    raise_with(PyExc_AttributeError, "attributes cannot be deleted using square brackets.");
}

// Notations ("-x", "--ex") give "singlet(-x, --ex)"; a notation that is not a str makes the join
// raise.
ref str(module_state& st, call_args a) {
    context ctx(st);
    // "singlet(" + ", ".join(self.notations) + ")": the join gives an exact str.
    const ref notations = get(ctx, a[0], kind::singlet, st.s.notations);
    const ref sep = new_str(", ");
    const ref joined = ctx.join(sep.get(), notations.get());
    return ref::steal(PyUnicode_FromFormat("singlet(%U)", joined.get()));
}

// The same text as str, computed by calling str on the argument.
ref repr(module_state& st, call_args a) {
    context ctx(st);
    return ctx.str(a[0]);
}

}  // namespace tamsel::argument
