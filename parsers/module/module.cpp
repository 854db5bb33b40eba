// Module initialisation: the statements that run at import, in order, and the
// layout of the two classes as the host sees them.
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/function.hpp"

#include <new>

namespace tamsel {
namespace {

ref dict_return(PyObject* annotation) {
    ref d = ref::steal(PyDict_New());
    check_int(PyDict_SetItemString(d.get(), "return", annotation));
    return d;
}

ref empty_dict() { return ref::steal(PyDict_New()); }

ref tuple_of(std::initializer_list<PyObject*> items) {
    ref t = ref::steal(PyTuple_New(Py_ssize_t(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* o : items) PyTuple_SET_ITEM(t.get(), i++, Py_NewRef(o));
    return t;
}

ref str_tuple(std::initializer_list<const char*> items) {
    ref t = ref::steal(PyTuple_New(Py_ssize_t(items.size())));
    Py_ssize_t i = 0;
    for (const char* s : items) PyTuple_SET_ITEM(t.get(), i++, new_str(s).release());
    return t;
}

ref import(const char* name) { return ref::steal(PyImport_ImportModule(name)); }

void bind(PyObject* module, const char* name, PyObject* value) {
    check_int(PyModule_AddObjectRef(module, name, value));
}

// Builds a class namespace the way a class body would: entries in order,
// properties rebound through setter and deleter, static methods wrapped.
struct class_builder {
    PyObject* module;
    module_state& st;
    const char* cls;
    ref ns = ref::steal(PyDict_New());

    void put(const char* key, PyObject* value) { check_int(PyDict_SetItemString(ns.get(), key, value)); }

    ref fn(const char* name, const char* params, impl_fn impl, ref annotations, ref defaults = {},
           ref kwdefaults = {}) {
        return make_function(module, st, cls, name, params, impl, std::move(defaults), std::move(kwdefaults),
                             std::move(annotations));
    }

    void method(const char* name, const char* params, impl_fn impl, ref annotations, ref defaults = {},
                ref kwdefaults = {}) {
        ref f = fn(name, params, impl, std::move(annotations), std::move(defaults), std::move(kwdefaults));
        put(name, f.get());
    }

    void static_method(const char* name, const char* params, impl_fn impl, ref annotations) {
        ref f = fn(name, params, impl, std::move(annotations));
        ref sm = call(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), f.get());
        put(name, sm.get());
    }

    void property(const char* name, impl_fn getter, PyObject* getter_ann, impl_fn setter, PyObject* setter_ann,
                  impl_fn deleter, PyObject* deleter_ann) {
        ref fget = fn(name, "self", getter, dict_return(getter_ann));
        ref prop = call(reinterpret_cast<PyObject*>(&PyProperty_Type), fget.get());
        put(name, prop.get());
        ref fset = fn(name, "self, value", setter, dict_return(setter_ann));
        prop = ref::steal(PyObject_CallMethod(prop.get(), "setter", "O", fset.get()));
        put(name, prop.get());
        ref fdel = fn(name, "self", deleter, dict_return(deleter_ann));
        prop = ref::steal(PyObject_CallMethod(prop.get(), "deleter", "O", fdel.get()));
        put(name, prop.get());
    }
};

struct host_names {
    PyObject* typing;
    PyObject* sys;
    PyObject* typevar;  // the type variable `default`
    ref no_return;
    ref self_type;
};

// sys.argv and sys.argv[0], read as the defaults of a class's constructor.
struct argv_defaults {
    ref reference;
    ref application_name;
};

argv_defaults read_argv(PyObject* sys) {
    argv_defaults d;
    d.reference = get_attr(sys, ref(new_str("argv")).get());
    ref argv = get_attr(sys, ref(new_str("argv")).get());
    ref zero = ref::steal(PyLong_FromLong(0));
    d.application_name = ref::steal(PyObject_GetItem(argv.get(), zero.get()));
    return d;
}

ref build_singlet(PyObject* module, module_state& st, host_names& h) {
    namespace a = argument;
    // class singlet(typing.Generic[default]):
    ref generic = get_attr(h.typing, ref(new_str("Generic")).get());
    ref declared = ref::steal(PyObject_GetItem(generic.get(), h.typevar));
    ref orig_bases = tuple_of({declared.get()});
    ref mro_entries = get_attr(declared.get(), ref(new_str("__mro_entries__")).get());
    ref bases = call(mro_entries.get(), orig_bases.get());
    if (!PyTuple_Check(bases.get())) {
        PyErr_SetString(PyExc_TypeError, "__mro_entries__ must return a tuple");
        throw_error();
    }

    class_builder b{module, st, "singlet"};
    ref module_name = ref::steal(PyModule_GetNameObject(module));
    b.put("__module__", module_name.get());
    ref qualname = new_str("singlet");
    b.put("__qualname__", qualname.get());
    ref keys = str_tuple({"name", "notations", "capture-type", "helptext", "default", "required", "reference",
                          "auto-help", "help-notations", "application-name", "application-version",
                          "application-description", "present", "notation", "notpresent", "index"});
    b.put("__attrs__", keys.get());
    st.singlet_keys = Py_NewRef(keys.get());
    ref capture_types = str_tuple({"auto", "single", "boolean"});
    b.put("__allowed_capture_types__", capture_types.get());

    PyObject* none = Py_None;
    PyObject* str_t = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    PyObject* bool_t = reinterpret_cast<PyObject*>(&PyBool_Type);
    PyObject* int_t = reinterpret_cast<PyObject*>(&PyLong_Type);
    PyObject* nr = h.no_return.get();

    b.method("__getitem__", "self, name, /", a::getitem, empty_dict());
    b.method("__setitem__", "self, name, value, /", a::setitem, dict_return(none));
    b.method("__delitem__", "self, name, /", a::delitem, dict_return(none));
    b.method("__str__", "self", a::str, dict_return(str_t));
    b.method("__repr__", "self", a::repr, dict_return(str_t));
    b.property("__readonly__", a::readonly_get, nr, a::readonly_set, nr, a::readonly_del, nr);
    {
        ref type_guard = get_attr(h.typing, ref(new_str("TypeGuard")).get());
        ref guard_str = ref::steal(PyObject_GetItem(type_guard.get(), str_t));
        b.static_method("__version_format_checker__", "candidate", a::version_format_checker,
                        dict_return(guard_str.get()));
    }
    {
        argv_defaults argv = read_argv(h.sys);
        ref kw = ref::steal(PyDict_New());
        auto set = [&](const char* k, PyObject* v) { check_int(PyDict_SetItemString(kw.get(), k, v)); };
        ref s_auto = new_str("auto"), s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
        set("capture", s_auto.get());
        set("helptext", s_empty.get());
        set("required", Py_False);
        set("default", Py_Ellipsis);
        set("reference", argv.reference.get());
        set("skip", one.get());
        set("auto_help", Py_False);
        set("help_notations", empty.get());
        set("application_name", argv.application_name.get());
        set("application_version", s_version.get());
        set("application_description", s_empty.get());
        ref ann = ref::steal(PyDict_New());
        check_int(PyDict_SetItemString(ann.get(), "default", h.typevar));
        check_int(PyDict_SetItemString(ann.get(), "return", none));
        b.method("__init__",
                 "self, name, *notations, capture, helptext, required, default, reference, skip, auto_help, "
                 "help_notations, application_name, application_version, application_description",
                 a::init, std::move(ann), {}, std::move(kw));
    }
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        b.method("__helptext__", "self, exit, exit_code", a::helptext, dict_return(none), tuple_of({zero.get()}));
    }
    b.property("__present__", a::present_get, bool_t, a::guarded_set, nr, a::guarded_del, nr);
    b.property("__notation__", a::notation_get, str_t, a::guarded_set, nr, a::guarded_del, nr);
    b.property("__index__", a::index_get, int_t, a::guarded_set, nr, a::guarded_del, nr);
    b.method("__partial__", "self, raise_error", a::partial, dict_return(none), tuple_of({Py_True}));
    b.property("__usage__", a::usage_get, str_t, a::guarded_set, nr, a::guarded_del, nr);
    b.static_method("__value_in_reference__", "*reference, value", a::value_in_reference, dict_return(bool_t));
    {
        ref tuple_alias = get_attr(h.typing, ref(new_str("Tuple")).get());
        ref params = tuple_of({int_t, Py_Ellipsis});
        ref ints = ref::steal(PyObject_GetItem(tuple_alias.get(), params.get()));
        b.static_method("__indices_of_reference__", "*reference, index_to_check", a::indices_of_reference,
                        dict_return(ints.get()));
    }
    {
        ref tuple_alias = get_attr(h.typing, ref(new_str("Tuple")).get());
        ref params = tuple_of({str_t, Py_Ellipsis});
        ref strs = ref::steal(PyObject_GetItem(tuple_alias.get(), params.get()));
        ref union_form = get_attr(h.typing, ref(new_str("Union")).get());
        ref members = tuple_of({bool_t, str_t, strs.get(), h.typevar, none});
        ref result = ref::steal(PyObject_GetItem(union_form.get(), members.get()));
        ref kw = ref::steal(PyDict_New());
        check_int(PyDict_SetItemString(kw.get(), "capture_type", none));
        check_int(PyDict_SetItemString(kw.get(), "raise_errors", Py_True));
        b.method("__parse__", "self, *reference, capture_type, raise_errors", a::parse, dict_return(result.get()),
                 {}, std::move(kw));
    }
    b.property("__notpresent__", a::notpresent_get, bool_t, a::guarded_set, nr, a::guarded_del, nr);
    b.put("__orig_bases__", orig_bases.get());
    st.capture_types = capture_types.release();

    ref name = new_str("singlet");
    ref args = tuple_of({name.get(), bases.get(), b.ns.get()});
    return ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(&PyType_Type), args.get(), nullptr));
}

ref build_singlets(PyObject* module, module_state& st, host_names& h, PyObject* singlet) {
    namespace g = group;
    class_builder b{module, st, "singlets"};
    ref module_name = ref::steal(PyModule_GetNameObject(module));
    b.put("__module__", module_name.get());
    ref qualname = new_str("singlets");
    b.put("__qualname__", qualname.get());
    ref keys = str_tuple({"name", "parent", "helptext", "reference", "auto-help", "help-notations",
                          "application-name", "application-version", "application-description", "collection",
                          "present", "notpresent", "base"});
    b.put("__attrs__", keys.get());
    st.singlets_keys = Py_NewRef(keys.get());

    PyObject* none = Py_None;
    PyObject* nr = h.no_return.get();
    PyObject* self_t = h.self_type.get();
    ref union_form = get_attr(h.typing, ref(new_str("Union")).get());

    b.method("__getitem__", "self, name, /", g::getitem, empty_dict());
    b.method("__setitem__", "self, name, value, /", g::setitem, dict_return(none));
    b.method("__delitem__", "self, name, /", g::delitem, dict_return(nr));
    b.property("__readonly__", g::readonly_get, nr, g::readonly_set, nr, g::readonly_del, nr);
    {
        ref members = tuple_of({singlet, none});
        ref optional = ref::steal(PyObject_GetItem(union_form.get(), members.get()));
        b.property("__base__", g::base_get, optional.get(), g::guarded_set, nr, g::guarded_del, nr);
    }
    {
        argv_defaults argv = read_argv(h.sys);
        ref s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
        ref defaults = tuple_of({none, s_empty.get(), argv.reference.get(), one.get(), Py_False, empty.get(),
                                 argv.application_name.get(), s_version.get(), s_empty.get()});
        b.method("__init__",
                 "self, name, parent, helptext, reference, skip, auto_help, help_notations, application_name, "
                 "application_version, application_description",
                 g::init, dict_return(none), std::move(defaults));
    }
    {
        ref s_auto = new_str("auto"), s_empty = new_str("");
        ref kw = ref::steal(PyDict_New());
        auto set = [&](const char* k, PyObject* v) { check_int(PyDict_SetItemString(kw.get(), k, v)); };
        set("base", Py_False);
        set("capture", s_auto.get());
        set("helptext", s_empty.get());
        set("required", Py_False);
        set("default", Py_Ellipsis);
        b.method("__singlet__", "self, name, *notations, base, capture, helptext, required, default",
                 g::register_singlet, dict_return(self_t), {}, std::move(kw));
    }
    {
        ref s_empty = new_str("");
        b.method("__singlets__", "self, name, parent, helptext", g::register_singlets, dict_return(self_t),
                 tuple_of({none, s_empty.get()}));
    }
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        b.method("__helptext__", "self, exit, exit_code, acknowledgement, usage", g::helptext, dict_return(none),
                 tuple_of({zero.get(), Py_True, Py_True}));
    }
    b.method("__parse__", "self, reference, order", g::parse, empty_dict(), tuple_of({none}));
    {
        ref forward = new_str("singlets");
        ref members = tuple_of({singlet, forward.get(), none});
        ref result = ref::steal(PyObject_GetItem(union_form.get(), members.get()));
        b.method("__object__", "self, name, /", g::object, dict_return(result.get()));
    }
    {
        ref s_auto = new_str("auto"), s_empty = new_str("");
        ref kw = ref::steal(PyDict_New());
        auto set = [&](const char* k, PyObject* v) { check_int(PyDict_SetItemString(kw.get(), k, v)); };
        set("base", Py_False);
        set("capture", s_auto.get());
        set("helptext", s_empty.get());
        set("required", Py_False);
        set("default", Py_Ellipsis);
        b.method("__register_singlet_for_this_singlets_object__",
                 "self, singlets_object_name, singlet_object_name, *notations, base, capture, helptext, required, "
                 "default",
                 g::register_singlet_for, dict_return(self_t), {}, std::move(kw));
    }
    {
        ref s_empty = new_str("");
        b.method("__register_singlets_for_this_singlets_object__",
                 "self, parent_singlets_object_name, child_singlets_object_name, helptext", g::register_singlets_for,
                 dict_return(self_t), tuple_of({s_empty.get()}));
    }

    ref name = new_str("singlets");
    ref no_bases = ref::steal(PyTuple_New(0));
    ref args = tuple_of({name.get(), no_bases.get(), b.ns.get()});
    return ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(&PyType_Type), args.get(), nullptr));
}

// `from tamsel.exceptions import <name>`, with the host's ImportError for a
// missing name.
ref import_from(PyObject* from, const char* name) {
    ref attr_name = new_str(name);
    ref value = get_optional_attr(from, attr_name.get());
    if (value) return value;
    ref mod_name = get_optional_attr(from, ref(new_str("__name__")).get());
    ref file = get_optional_attr(from, ref(new_str("__file__")).get());
    ref msg;
    if (mod_name && file)
        msg = ref::steal(PyUnicode_FromFormat("cannot import name %R from %R (%S)", attr_name.get(), mod_name.get(),
                                              file.get()));
    else if (mod_name)
        msg = ref::steal(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", attr_name.get(),
                                              mod_name.get()));
    else
        msg = ref::steal(PyUnicode_FromFormat("cannot import name %R from '<unknown module name>'", attr_name.get()));
    PyErr_SetImportError(msg.get(), mod_name ? mod_name.get() : nullptr, file ? file.get() : nullptr);
    throw_error();
}

void exec_statements(PyObject* module) {
    module_state& st = state_of(module);
    st.module = module;
    state_init_strings(st);
    check_int(function_type_init(module, st));
    st.empty_tuple = PyTuple_New(0);
    if (!st.empty_tuple) throw_error();

    ref typing = import("typing");
    bind(module, "typing", typing.get());
    ref shutil = import("shutil");
    bind(module, "shutil", shutil.get());
    ref sys = import("sys");
    bind(module, "sys", sys.get());

    {
        ref name = new_str("tamsel.exceptions");
        ref fromlist = str_tuple({"ParameterError", "ArgumentError", "ParseError"});
        ref exceptions = ref::steal(
            PyImport_ImportModuleLevelObject(name.get(), PyModule_GetDict(module), nullptr, fromlist.get(), 0));
        ref pe = import_from(exceptions.get(), "ParameterError");
        bind(module, "ParameterError", pe.get());
        ref ae = import_from(exceptions.get(), "ArgumentError");
        bind(module, "ArgumentError", ae.get());
        ref pae = import_from(exceptions.get(), "ParseError");
        bind(module, "ParseError", pae.get());
        st.parameter_error = pe.release();
        st.argument_error = ae.release();
        st.parse_error = pae.release();
    }

    ref typevar_cls = get_attr(typing.get(), ref(new_str("TypeVar")).get());
    ref typevar = call(typevar_cls.get(), ref(new_str("default")).get());
    bind(module, "default", typevar.get());

    st.typing_iterable = get_attr(typing.get(), ref(new_str("Iterable")).get()).release();
    st.default_help_notations = str_tuple({"--help", "-h"}).release();

    host_names h{typing.get(), sys.get(), typevar.get(), get_attr(typing.get(), ref(new_str("NoReturn")).get()),
                 get_attr(typing.get(), ref(new_str("Self")).get())};

    ref singlet = build_singlet(module, st, h);
    bind(module, "singlet", singlet.get());
    st.singlet = singlet.release();
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlet)))
        st.singlet_tag = reinterpret_cast<PyTypeObject*>(st.singlet)->tp_version_tag;

    ref singlets = build_singlets(module, st, h, st.singlet);
    bind(module, "singlets", singlets.get());
    st.singlets = singlets.release();
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlets)))
        st.singlets_tag = reinterpret_cast<PyTypeObject*>(st.singlets)->tp_version_tag;
}

int module_exec(PyObject* module) noexcept {
    try {
        exec_statements(module);
        return 0;
    } catch (const error_already_set&) {
        return -1;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "tamsel.parsers: unexpected C++ exception during import");
        return -1;
    }
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    module_state* st = static_cast<module_state*>(PyModule_GetState(module));
    return st ? state_traverse(*st, visit, arg) : 0;
}

int module_clear(PyObject* module) {
    module_state* st = static_cast<module_state*>(PyModule_GetState(module));
    if (st) state_clear(*st);
    return 0;
}

void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

}  // namespace

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "parsers",
    nullptr,
    sizeof(module_state),
    nullptr,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace tamsel

PyMODINIT_FUNC PyInit_parsers(void) { return PyModuleDef_Init(&tamsel::module_def); }
