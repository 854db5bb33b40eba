// Operations of the class `singlets` (a group of arguments).
#pragma once

#include "module/function.hpp"
#include "module/signature.hpp"

// singlets.__init__
#define SINGLETS_INIT_PARAMS(P, V)                                                                          \
    P(self) P(name) P(parent) P(helptext) P(reference) P(skip) P(auto_help) P(help_notations) P(application_name) \
        P(application_version) P(application_description)
// singlets.__singlet__
#define SINGLETS_SINGLET_PARAMS(P, V) P(self) P(name) V(notations) P(base) P(capture) P(helptext) P(required) P(default)
// singlets.__register_singlet_for_this_singlets_object__
#define SINGLETS_SINGLET_FOR_PARAMS(P, V)                                                                      \
    P(self) P(singlets_object_name) P(singlet_object_name) V(notations) P(base) P(capture) P(helptext) P(required) \
        P(default)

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
enum init_param : int { SINGLETS_INIT_PARAMS(TAMSEL_ENUM_P, TAMSEL_SKIP) p_count };
ref init(module_state& st, call_args a);

// registration and lookup
enum singlet_param : int { SINGLETS_SINGLET_PARAMS(TAMSEL_ENUM_R, TAMSEL_SKIP) r_count };
ref register_singlet(module_state& st, call_args a);
ref register_singlets(module_state& st, call_args a);
ref object(module_state& st, call_args a);
enum singlet_for_param : int { SINGLETS_SINGLET_FOR_PARAMS(TAMSEL_ENUM_F, TAMSEL_SKIP) f_count };
ref register_singlet_for(module_state& st, call_args a);
ref register_singlets_for(module_state& st, call_args a);

// help screen and parsing
ref helptext(module_state& st, call_args a);
ref parse(module_state& st, call_args a);

}  // namespace tamsel::group
