// Operations of the class `singlet` (one command-line argument).
#pragma once

#include "module/function.hpp"
#include "module/signature.hpp"

// singlet.__init__
#define SINGLET_INIT_PARAMS(P, V)                                                                        \
    P(self)                                                                                              \
    P(name) V(notations) P(capture) P(helptext) P(required) P(default) P(reference) P(skip) P(auto_help) \
        P(help_notations) P(application_name) P(application_version) P(application_description)
// singlet.__helptext__
#define SINGLET_HELPTEXT_PARAMS(P, V) P(self) P(exit) P(exit_code)
// singlet.__parse__
#define SINGLET_PARSE_PARAMS(P, V) P(self) V(reference) P(capture_type) P(raise_errors)

namespace tamsel {
struct host_names;
}
namespace tamsel::reading {
class context;
}

namespace tamsel::argument {

// The class itself: bases and namespace, built at import.
ref build_singlet(PyObject* module, module_state& st, const host_names& h);

// item access and text form
ref getitem(module_state& st, call_args a);
ref setitem(module_state& st, call_args a);
ref delitem(module_state& st, call_args a);
ref str(module_state& st, call_args a);
ref repr(module_state& st, call_args a);

// parse state properties and their guard
ref readonly_get(module_state& st, call_args a);
ref readonly_set(module_state& st, call_args a);
ref readonly_del(module_state& st, call_args a);
ref present_get(module_state& st, call_args a);
ref notpresent_get(module_state& st, call_args a);
ref notation_get(module_state& st, call_args a);
ref index_get(module_state& st, call_args a);
ref usage_get(module_state& st, call_args a);
// `self.__usage__` as our own getter computes it.
ref usage_of(reading::context& ctx, PyObject* self);

// definition
enum init_param : int { SINGLET_INIT_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
ref version_format_checker(module_state& st, call_args a);
// Also called directly on bound arguments by group registration, for a
// fresh object of the unmodified class.
ref init(module_state& st, call_args a);

// help and presence scan
namespace helptext_param {
enum : int { SINGLET_HELPTEXT_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref helptext(module_state& st, call_args a);
ref partial(module_state& st, call_args a);

// self.__partial__(raise_error) as our own operation computes it.
void presence_scan(reading::context& ctx, PyObject* self, PyObject* raise_error);

// reference search and parsing
namespace parse_param {
enum : int { SINGLET_PARSE_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count };
}
ref value_in_reference(module_state& st, call_args a);
ref indices_of_reference(module_state& st, call_args a);
ref parse(module_state& st, call_args a);

}  // namespace tamsel::argument
