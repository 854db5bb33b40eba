// Pieces of `singlet` that `singlets` uses too: the hyphenated key to
// attribute mapping, the version format test, the guards of read-only
// properties, and the constructors that group registration calls directly.
// Defined with each class's code.
#pragma once

#include "module/function.hpp"

namespace tamsel::reading {
class context;
}

namespace tamsel::argument {

// key.replace("-", "_"): the attribute an item key reaches.
ref attribute_name(reading::context& ctx, PyObject* key);

// The built-in version format test (a str holding a dot).
bool version_ok(PyObject* candidate);
// self.__version_format_checker__(candidate), truth-tested.
bool version_passes(reading::context& ctx, PyObject* self, PyObject* candidate);

// argument.__notpresent__, as our own getter computes it.
ref notpresent_of(reading::context& ctx, PyObject* argument);

// Setters and deleters of read-only properties (of both classes): they assign
// to or delete `__readonly__`, whose own setter and deleter refuse.
ref guarded_set(module_state& st, call_args a);
ref guarded_del(module_state& st, call_args a);

// singlet.__init__ on bound arguments, in the caller's context: group
// registration calls it for a fresh object of the unmodified class.
void construct(reading::context& ctx, call_args a);

}  // namespace tamsel::argument

namespace tamsel::group {

// singlets.__init__ on bound arguments, in the caller's context.
void construct(reading::context& ctx, call_args a);

}  // namespace tamsel::group
