// The binding layer: a callable type that presents each C++ operation to the
// host as a function written in Python (name, qualified name, defaults,
// annotations, a code object for `inspect`, method binding, and argument
// binding by Python's own rules and messages).
#pragma once

#include "module/state.hpp"

namespace tamsel {

// Arguments after binding, in code order: the positional parameters, then the
// keyword-only ones. `varargs` is the tuple of extra positional arguments when
// the signature has `*name`, else NULL. All pointers are borrowed for the
// duration of the call (the binding layer keeps them alive).
struct call_args {
    PyObject* const* a;
    PyObject* varargs;
    PyObject* operator[](int i) const noexcept { return a[i]; }
};

using impl_fn = ref (*)(module_state& st, call_args args);

int function_type_init(PyObject* module, module_state& st);

// Builds the annotations dict of one kind (see the layout). Annotations and
// code objects are made when first read: typing's subscriptions and forward
// references are costly, and most programs never look.
using annotations_fn = ref (*)(module_state& st, int kind);

// `params` is a Python parameter list without defaults, e.g.
// "self, name, /" or "self, name, *notations, capture, helptext".
// `defaults` is a tuple or empty, `kwdefaults` a dict or empty.
ref make_function(PyObject* module, module_state& st, const char* qualname_prefix, const char* name,
                  const char* params, impl_fn impl, ref defaults, ref kwdefaults, annotations_fn annotations,
                  int annotation_kind);

}  // namespace tamsel

namespace tamsel {

// What a call of our function `fn` binds to a parameter it leaves out: the
// keyword-only default `name`, or the default of the last positional
// parameter. False when `fn` is not one of our functions or the answer would
// need Python code (a dict with other keys than exact strs); the caller then
// calls `fn` generically.
bool plain_kwdefault(module_state& st, PyObject* fn, PyObject* name, ref& out);
bool plain_last_default(module_state& st, PyObject* fn, ref& out);

}  // namespace tamsel
