// Operations of the class `singlets` (a group of arguments).
#pragma once

#include "module/function.hpp"

namespace tamsel {
struct host_names;
}

namespace tamsel::group {

// The class itself: namespace, built at import.
ref build_singlets(PyObject* module, module_state& st, const host_names& h);

// definition, item access, guards
ref getitem(module_state& st, call_args a);
ref setitem(module_state& st, call_args a);
ref delitem(module_state& st, call_args a);
ref readonly_get(module_state& st, call_args a);
ref readonly_set(module_state& st, call_args a);
ref readonly_del(module_state& st, call_args a);
ref base_get(module_state& st, call_args a);
ref init(module_state& st, call_args a);

// registration and lookup
ref register_singlet(module_state& st, call_args a);
ref register_singlets(module_state& st, call_args a);
ref object(module_state& st, call_args a);
ref register_singlet_for(module_state& st, call_args a);
ref register_singlets_for(module_state& st, call_args a);

// help screen and parsing
ref helptext(module_state& st, call_args a);
ref parse(module_state& st, call_args a);

}  // namespace tamsel::group
