// Pieces of `singlet` that `singlets` uses too: the hyphenated key to
// attribute mapping, the version format test and the guards of read-only
// properties. Defined with the argument's code.
#pragma once

#include "module/function.hpp"

namespace tamsel::argument {

// key.replace("-", "_"): the attribute an item key reaches.
ref attribute_name(module_state& st, PyObject* key);

// The built-in version format test (a str holding a dot).
bool version_ok(PyObject* candidate);
// self.__version_format_checker__(candidate), truth-tested.
bool version_passes(module_state& st, PyObject* self, PyObject* candidate);

// Setters and deleters of read-only properties (of both classes): they assign
// to or delete `__readonly__`, whose own setter and deleter refuse.
ref guarded_set(module_state& st, call_args a);
ref guarded_del(module_state& st, call_args a);

}  // namespace tamsel::argument
