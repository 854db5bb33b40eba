// The class `singlet` as the host sees it: its bases and namespace, every
// operation in its place with its parameter list, defaults and annotation.
#include "module/layout.hpp"
#include "argument/singlet.hpp"
#include "module/shared_ops.hpp"

namespace tamsel::argument {

// Builds the class as a class statement would: its bases come from the declared Generic alias's
// __mro_entries__, the namespace is filled entry by entry, and make_class creates the class from
// those bases. The capture-type tuple is also kept in module state.
ref build_singlet(PyObject* module, module_state& st, const host_names& h) {
    // class singlet(typing.Generic[default]):
    ref generic = get_attr(h.typing, ref(new_str("Generic")).get());
    // Subscripting Generic with the type variable gives an alias, not a class. The alias is kept
    // in __orig_bases__, and the real bases come from its __mro_entries__.
    ref declared = ref::steal(PyObject_GetItem(generic.get(), h.typevar));
    ref orig_bases = tuple_of({declared.get()});
    ref mro_entries = get_attr(declared.get(), ref(new_str("__mro_entries__")).get());
    ref bases = call(mro_entries.get(), orig_bases.get());
    // A non-tuple result is refused before any class body is built.
    if (!PyTuple_Check(bases.get())) {
        PyErr_SetString(PyExc_TypeError, "__mro_entries__ must return a tuple");
        throw_error();
    }

    class_builder b{module, st, "singlet"};
    b.open_body();
    // The keys are hyphenated as the user writes them; item access translates "-" to "_". The four
    // computed names are listed too, so setitem refuses them itself.
    ref keys = str_tuple({"name", "notations", "capture-type", "helptext", "default", "required", "reference",
                          "auto-help", "help-notations", "application-name", "application-version",
                          "application-description", "present", "notation", "notpresent", "index"});
    b.put("__attrs__", keys.get());
    // One tuple object serves both as the class attribute and, after release below, as the module
    // state's capture_types.
    ref capture_types = str_tuple({"auto", "single", "boolean"});
    b.put("__allowed_capture_types__", capture_types.get());

    b.method("__getitem__", "self, name, /", getitem, a_empty);
    b.method("__setitem__", "self, name, value, /", setitem, a_none);
    b.method("__delitem__", "self, name, /", delitem, a_none);
    b.method("__str__", "self", str, a_str);
    b.method("__repr__", "self", repr, a_str);
    b.property("__readonly__", readonly_get, a_no_return, readonly_set, a_no_return, readonly_del, a_no_return);
    b.static_method("__version_format_checker__", "candidate", version_format_checker, a_type_guard_str);
    {
        // The reference and application-name defaults are read from sys once, while the class is
        // built.
        argv_defaults argv = read_argv(h.sys);
        ref s_auto = new_str("auto"), s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
        // Ellipsis as the default marks that no default was given, which construct tests for.
        ref kw = kwdefaults_of({{"capture", s_auto.get()},
                                {"helptext", s_empty.get()},
                                {"required", Py_False},
                                {"default", Py_Ellipsis},
                                {"reference", argv.reference.get()},
                                {"skip", one.get()},
                                {"auto_help", Py_False},
                                {"help_notations", empty.get()},
                                {"application_name", argv.application_name.get()},
                                {"application_version", s_version.get()},
                                {"application_description", s_empty.get()}});
        b.method("__init__", TAMSEL_PARAM_LIST(SINGLET_INIT_PARAMS), init, a_singlet_init, {}, std::move(kw));
    }
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        // The defaults tuple (0,) fills the last positional parameter, the exit code.
        b.method("__helptext__", TAMSEL_PARAM_LIST(SINGLET_HELPTEXT_PARAMS), helptext, a_none, tuple_of({zero.get()}));
    }
    // The computed properties can be read; setting and deleting go to guarded handlers.
    b.property("__present__", present_get, a_bool, guarded_set, a_no_return, guarded_del, a_no_return);
    b.property("__notation__", notation_get, a_str, guarded_set, a_no_return, guarded_del, a_no_return);
    b.property("__index__", index_get, a_int, guarded_set, a_no_return, guarded_del, a_no_return);
    b.method("__partial__", "self, raise_error", partial, a_none, tuple_of({Py_True}));
    b.property("__usage__", usage_get, a_str, guarded_set, a_no_return, guarded_del, a_no_return);
    b.static_method("__value_in_reference__", "*reference, value", value_in_reference, a_bool);
    b.static_method("__indices_of_reference__", "*reference, index_to_check", indices_of_reference, a_tuple_int);
    // With capture_type None, parse_with reads the capture type from the argument itself.
    b.method("__parse__", TAMSEL_PARAM_LIST(SINGLET_PARSE_PARAMS), parse, a_parse_result, {},
             kwdefaults_of({{"capture_type", Py_None}, {"raise_errors", Py_True}}));
    b.property("__notpresent__", notpresent_get, a_bool, guarded_set, a_no_return, guarded_del, a_no_return);
    b.put("__orig_bases__", orig_bases.get());
    // The reference moves into module state, which keeps it for setitem.
    st.capture_types = capture_types.release();

    return b.make_class(bases.get());
}

}  // namespace tamsel::argument
