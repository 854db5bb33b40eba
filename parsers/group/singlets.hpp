// Operations of the class `singlets` (a group of arguments).
#pragma once

#include "module/function.hpp"
#include "module/signature.hpp"

// singlets.__init__
#define SINGLETS_INIT_PARAMS(P, V)                                                                        \
    P(self)                                                                                               \
    P(name) P(parent) P(helptext) P(reference) P(skip) P(auto_help) P(help_notations) P(application_name) \
        P(application_version) P(application_description)
// singlets.__singlet__
#define SINGLETS_SINGLET_PARAMS(P, V) P(self) P(name) V(notations) P(base) P(capture) P(helptext) P(required) P(default)
// singlets.__singlets__
#define SINGLETS_SINGLETS_PARAMS(P, V) P(self) P(name) P(parent) P(helptext)
// singlets.__helptext__
#define SINGLETS_HELPTEXT_PARAMS(P, V) P(self) P(exit) P(exit_code) P(acknowledgement) P(usage)
// singlets.__register_singlets_for_this_singlets_object__
#define SINGLETS_SINGLETS_FOR_PARAMS(P, V) \
    P(self) P(parent_singlets_object_name) P(child_singlets_object_name) P(helptext)
// singlets.__register_singlet_for_this_singlets_object__
#define SINGLETS_SINGLET_FOR_PARAMS(P, V) \
    P(self)                               \
    P(singlets_object_name) P(singlet_object_name) V(notations) P(base) P(capture) P(helptext) P(required) P(default)

namespace tamsel {
// Only declared here, so that build_singlets can take it by reference without this header needing
// its definition.
struct host_names;
}

namespace tamsel::group {

// The class itself: namespace, built at import.
ref build_singlets(PyObject* module, module_state& st, const host_names& h);

// definition, item access, guards
ref getitem(module_state& st, call_args a);
// Like every operation declared in this header, it takes the module state and the bound arguments
// and returns a ref, which is the shape function_vectorcall calls through a function object's impl
// pointer.
ref setitem(module_state& st, call_args a);
ref delitem(module_state& st, call_args a);
ref readonly_get(module_state& st, call_args a);
ref readonly_set(module_state& st, call_args a);
ref readonly_del(module_state& st, call_args a);
ref base_get(module_state& st, call_args a);
// The enumerators come from SINGLETS_INIT_PARAMS, with each P entry going through TAMSEL_ENUM and
// p_count placed after the last one. Unlike the enums below, this one is named and sits directly
// in tamsel::group, so its enumerator names share that scope.
enum init_param : int { SINGLETS_INIT_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
ref init(module_state& st, call_args a);

// registration and lookup
namespace singlet_param {
// Each list below is wrapped in its own namespace because the lists share names such as self, name
// and helptext, and each ends in p_count. Here the V(notations) entry goes to TAMSEL_SKIP instead
// of TAMSEL_ENUM.
enum : int { SINGLETS_SINGLET_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
namespace singlets_param {
enum : int { SINGLETS_SINGLETS_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref register_singlet(module_state& st, call_args a);
ref register_singlets(module_state& st, call_args a);
ref object(module_state& st, call_args a);
namespace singlet_for_param {
// As in singlet_param, notations is passed to TAMSEL_SKIP, while the remaining entries follow the
// same order as in the macro list.
enum : int { SINGLETS_SINGLET_FOR_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref register_singlet_for(module_state& st, call_args a);
namespace singlets_for_param {
enum : int { SINGLETS_SINGLETS_FOR_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref register_singlets_for(module_state& st, call_args a);

// help screen and parsing
namespace helptext_param {
enum : int { SINGLETS_HELPTEXT_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref helptext(module_state& st, call_args a);
ref parse(module_state& st, call_args a);

}  // namespace tamsel::group
