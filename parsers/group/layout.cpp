// The class `singlets` as the host sees it: its namespace, every operation
// in its place with its parameter list, defaults and annotation.
#include "module/layout.hpp"
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/shared_ops.hpp"

namespace tamsel::group {

// The class is assembled in a body namespace, with each operation given its host parameter list,
// defaults and return annotation. It is then created with an empty tuple of bases.
ref build_singlets(PyObject* module, module_state& st, const host_names& h) {
    class_builder b{module, st, "singlets"};
    b.open_body();
    // These hyphenated keys are exactly what brackets accept. Both `getitem` and `setitem` test
    // membership against this tuple on the class.
    ref keys =
        str_tuple({"name", "parent", "helptext", "reference", "auto-help", "help-notations", "application-name",
                   "application-version", "application-description", "collection", "present", "notpresent", "base"});
    b.put("__attrs__", keys.get());

    b.method("__getitem__", "self, name, /", getitem, a_empty);
    b.method("__setitem__", "self, name, value, /", setitem, a_none);
    b.method("__delitem__", "self, name, /", delitem, a_no_return);
    b.property("__readonly__", readonly_get, a_no_return, readonly_set, a_no_return, readonly_del, a_no_return);
    // Writes and deletes go through __readonly__, as on arguments.
    b.property("__base__", base_get, a_optional_singlet, argument::guarded_set, a_no_return, argument::guarded_del,
               a_no_return);
    {
        // The nine default values fill the last nine parameters of the list, in order. The
        // reference and the application name are taken from `sys` when the class is built.
        argv_defaults argv = read_argv(h.sys);
        ref s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
        ref defaults = tuple_of({Py_None, s_empty.get(), argv.reference.get(), one.get(), Py_False, empty.get(),
                                 argv.application_name.get(), s_version.get(), s_empty.get()});
        b.method("__init__", TAMSEL_PARAM_LIST(SINGLETS_INIT_PARAMS), init, a_none, std::move(defaults));
    }
    ref s_auto = new_str("auto"), s_empty = new_str("");
    // These defaults are keyword-only, so `__singlet__` has no positional defaults. The same
    // defaults are used for the longer registration method below.
    b.method("__singlet__", TAMSEL_PARAM_LIST(SINGLETS_SINGLET_PARAMS), register_singlet, a_self, {},
             kwdefaults_of({{"base", Py_False},
                            {"capture", s_auto.get()},
                            {"helptext", s_empty.get()},
                            {"required", Py_False},
                            {"default", Py_Ellipsis}}));
    b.method("__singlets__", TAMSEL_PARAM_LIST(SINGLETS_SINGLETS_PARAMS), register_singlets, a_self,
             tuple_of({Py_None, s_empty.get()}));
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        // The three defaults fill the last three parameters positionally, which leaves exit False
        // unless passed.
        b.method("__helptext__", TAMSEL_PARAM_LIST(SINGLETS_HELPTEXT_PARAMS), helptext, a_none,
                 tuple_of({zero.get(), Py_True, Py_True}));
    }
    // The single default makes `order` optional, with None meaning that no order is given.
    b.method("__parse__", "self, reference, order", parse, a_empty, tuple_of({Py_None}));
    b.method("__object__", "self, name, /", object, a_object_result);
    b.method("__register_singlet_for_this_singlets_object__", TAMSEL_PARAM_LIST(SINGLETS_SINGLET_FOR_PARAMS),
             register_singlet_for, a_self, {},
             kwdefaults_of({{"base", Py_False},
                            {"capture", s_auto.get()},
                            {"helptext", s_empty.get()},
                            {"required", Py_False},
                            {"default", Py_Ellipsis}}));
    b.method("__register_singlets_for_this_singlets_object__", TAMSEL_PARAM_LIST(SINGLETS_SINGLETS_FOR_PARAMS),
             register_singlets_for, a_self, tuple_of({s_empty.get()}));

    ref no_bases = ref::steal(PyTuple_New(0));
    return b.make_class(no_bases.get());
}

}  // namespace tamsel::group
