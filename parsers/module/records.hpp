// Type tests, walks and record writes shared by the constructors and item
// writes of both classes. Everything goes through the operation's context:
// the tests and writes take the direct route only where it runs no code.
#pragma once

#include "reading/context.hpp"

namespace tamsel {

// isinstance(o, str), isinstance(o, bool), isinstance(o, int): the host's
// test, which consults `o.__class__` when the type alone says no.
inline bool is_str(reading::context& ctx, PyObject* o) {
    return ctx.is_instance(o, reinterpret_cast<PyObject*>(&PyUnicode_Type));
}
inline bool is_bool(reading::context& ctx, PyObject* o) {
    return ctx.is_instance(o, reinterpret_cast<PyObject*>(&PyBool_Type));
}
inline bool is_int(reading::context& ctx, PyObject* o) {
    return ctx.is_instance(o, reinterpret_cast<PyObject*>(&PyLong_Type));
}

// Whether the exact list or tuple `seq` holds, in order, the very tokens the
// presence scan remembers (module state: a tuple of exact strs that it keeps
// alive, so that their identities stand for their values). Proved afresh at
// every call, by the items' identities.
inline constexpr Py_ssize_t remembered_length = 16;  // shorter lists are not remembered
bool holds_remembered(module_state& st, PyObject* seq);

// Walks the items of `value` in order and reports whether every one is a
// str, stopping at the first that is not. `out` receives what is to be
// stored: `value` itself, or, when `value` is a one-shot iterator (iter(value)
// is value), the tuple of the items the walk took from it.
bool walk_strings(reading::context& ctx, PyObject* value, ref& out);

// The host's slice `seq[start:]`.
ref sliced(reading::context& ctx, PyObject* seq, PyObject* start);

// setattr(o, name, value) and delattr(o, name).
void store(reading::context& ctx, PyObject* o, PyObject* name, PyObject* value);
void remove(reading::context& ctx, PyObject* o, PyObject* name);

// The attributes of the records of our classes (settings, parse state,
// members), `name` being one of them for class `k`: o.<name>, hasattr-style,
// setattr and delattr. On an object that reads plainly as `k`, whose
// attribute assignment is the generic one, they are lookups and inserts in
// its instance dict; what makes that so is learnt once per object until the
// next door. Anything else goes the host's way.
ref get(reading::context& ctx, PyObject* o, reading::kind k, PyObject* name);
ref get_optional(reading::context& ctx, PyObject* o, reading::kind k, PyObject* name);
void put(reading::context& ctx, PyObject* o, reading::kind k, PyObject* name, PyObject* value);
void drop(reading::context& ctx, PyObject* o, reading::kind k, PyObject* name);
// argument.__present__ as our own getter computes it.
ref presence(reading::context& ctx, PyObject* argument);

// o.<name> for an attribute that our class `k` defines (`__attrs__`,
// `__allowed_capture_types__`): the class's own entry when nothing overrides
// or shadows it, the host's read otherwise.
ref class_attribute(reading::context& ctx, PyObject* o, reading::kind k, PyObject* name);

// `a == b`, truth-tested; None against None or an exact str answers
// without the comparison protocol (it would only find them unequal by
// identity).
bool equal(reading::context& ctx, PyObject* a, PyObject* b);

// The pieces of messages the semantics write "in text form": a str as it
// is, anything else as str() gives it.
ref as_text(reading::context& ctx, PyObject* value);

// `head + value + tail` with the host's `+`, as messages are built.
ref message(reading::context& ctx, const char* head, PyObject* value, const char* tail);

}  // namespace tamsel
