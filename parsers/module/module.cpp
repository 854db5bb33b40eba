// Module initialisation: the statements that run at import, in order, and the
// layout of the two classes as the host sees them.
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/fastpath.hpp"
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

// The return annotations of the layout, built on first read (as a class body
// would build them once; typing's subscriptions are too costly for import).
enum annotation : int {
    a_empty,
    a_none,
    a_str,
    a_bool,
    a_int,
    a_no_return,
    a_type_guard_str,
    a_tuple_int,
    a_parse_result,
    a_self,
    a_optional_singlet,
    a_object_result,
    a_singlet_init,
};

ref typing_attr(module_state& st, const char* name) {
    ref key = new_str(name);
    return get_attr(st.typing, key.get());
}

ref subscript(PyObject* alias, std::initializer_list<PyObject*> items) {
    if (items.size() == 1) return ref::steal(PyObject_GetItem(alias, *items.begin()));
    ref t = ref::steal(PyTuple_New(Py_ssize_t(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* o : items) PyTuple_SET_ITEM(t.get(), i++, Py_NewRef(o));
    return ref::steal(PyObject_GetItem(alias, t.get()));
}

ref build_annotations(module_state& st, int kind) {
    const bool needs_class = kind == a_optional_singlet || kind == a_object_result;
    if (!st.typing || !st.typevar || (needs_class && !st.singlet)) {
        PyErr_SetString(PyExc_RuntimeError, "tamsel.parsers: the module has been cleared");
        throw_error();
    }
    PyObject* str_t = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    PyObject* bool_t = reinterpret_cast<PyObject*>(&PyBool_Type);
    PyObject* int_t = reinterpret_cast<PyObject*>(&PyLong_Type);
    ref value;
    switch (kind) {
        case a_empty:
            return empty_dict();
        case a_none:
            value = py_none();
            break;
        case a_str:
            value = ref::borrow(str_t);
            break;
        case a_bool:
            value = ref::borrow(bool_t);
            break;
        case a_int:
            value = ref::borrow(int_t);
            break;
        case a_no_return:
            value = typing_attr(st, "NoReturn");
            break;
        case a_type_guard_str:
            value = subscript(typing_attr(st, "TypeGuard").get(), {str_t});
            break;
        case a_tuple_int:
            value = subscript(typing_attr(st, "Tuple").get(), {int_t, Py_Ellipsis});
            break;
        case a_parse_result: {
            ref strs = subscript(typing_attr(st, "Tuple").get(), {str_t, Py_Ellipsis});
            value = subscript(typing_attr(st, "Union").get(), {bool_t, str_t, strs.get(), st.typevar, Py_None});
            break;
        }
        case a_self:
            value = typing_attr(st, "Self");
            break;
        case a_optional_singlet:
            value = subscript(typing_attr(st, "Union").get(), {st.singlet, Py_None});
            break;
        case a_object_result: {
            // "singlets" stays a forward reference, as in the class body
            // where the class does not exist yet.
            ref forward = new_str("singlets");
            value = subscript(typing_attr(st, "Union").get(), {st.singlet, forward.get(), Py_None});
            break;
        }
        case a_singlet_init: {
            ref d = ref::steal(PyDict_New());
            check_int(PyDict_SetItemString(d.get(), "default", st.typevar));
            check_int(PyDict_SetItemString(d.get(), "return", Py_None));
            return d;
        }
    }
    return dict_return(value.get());
}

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

    void put(const char* key, PyObject* value) const { check_int(PyDict_SetItemString(ns.get(), key, value)); }

    ref fn(const char* name, const char* params, impl_fn impl, int annotations, ref defaults = {},
           ref kwdefaults = {}) {
        return make_function(module, st, cls, name, params, impl, std::move(defaults), std::move(kwdefaults),
                             build_annotations, annotations);
    }

    void method(const char* name, const char* params, impl_fn impl, int annotations, ref defaults = {},
                ref kwdefaults = {}) {
        ref f = fn(name, params, impl, annotations, std::move(defaults), std::move(kwdefaults));
        put(name, f.get());
    }

    void static_method(const char* name, const char* params, impl_fn impl, int annotations) {
        ref f = fn(name, params, impl, annotations);
        ref sm = call(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), f.get());
        put(name, sm.get());
    }

    void property(const char* name, impl_fn getter, int getter_ann, impl_fn setter, int setter_ann,
                  impl_fn deleter, int deleter_ann) {
        ref fget = fn(name, "self", getter, getter_ann);
        ref prop = call(reinterpret_cast<PyObject*>(&PyProperty_Type), fget.get());
        put(name, prop.get());
        ref fset = fn(name, "self, value", setter, setter_ann);
        prop = ref::steal(PyObject_CallMethod(prop.get(), "setter", "O", fset.get()));
        put(name, prop.get());
        ref fdel = fn(name, "self", deleter, deleter_ann);
        prop = ref::steal(PyObject_CallMethod(prop.get(), "deleter", "O", fdel.get()));
        put(name, prop.get());
    }
};

struct host_names {
    PyObject* typing;
    PyObject* sys;
    PyObject* typevar;  // the type variable `default`
};

// sys.argv and sys.argv[0], read as the defaults of a class's constructor.
struct argv_defaults {
    ref reference;
    ref application_name;
};

argv_defaults read_argv(PyObject* sys) {
    argv_defaults d;
    ref argv_name = new_str("argv");
    d.reference = get_attr(sys, argv_name.get());
    ref argv = get_attr(sys, argv_name.get());
    ref zero = ref::steal(PyLong_FromLong(0));
    d.application_name = ref::steal(PyObject_GetItem(argv.get(), zero.get()));
    return d;
}

ref kwdefaults_of(std::initializer_list<std::pair<const char*, PyObject*>> items) {
    ref kw = ref::steal(PyDict_New());
    for (const auto& [key, value] : items) check_int(PyDict_SetItemString(kw.get(), key, value));
    return kw;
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
    ref capture_types = str_tuple({"auto", "single", "boolean"});
    b.put("__allowed_capture_types__", capture_types.get());

    b.method("__getitem__", "self, name, /", a::getitem, a_empty);
    b.method("__setitem__", "self, name, value, /", a::setitem, a_none);
    b.method("__delitem__", "self, name, /", a::delitem, a_none);
    b.method("__str__", "self", a::str, a_str);
    b.method("__repr__", "self", a::repr, a_str);
    b.property("__readonly__", a::readonly_get, a_no_return, a::readonly_set, a_no_return, a::readonly_del,
               a_no_return);
    b.static_method("__version_format_checker__", "candidate", a::version_format_checker, a_type_guard_str);
    {
        argv_defaults argv = read_argv(h.sys);
        ref s_auto = new_str("auto"), s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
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
        b.method("__init__",
                 "self, name, *notations, capture, helptext, required, default, reference, skip, auto_help, "
                 "help_notations, application_name, application_version, application_description",
                 a::init, a_singlet_init, {}, std::move(kw));
    }
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        b.method("__helptext__", "self, exit, exit_code", a::helptext, a_none, tuple_of({zero.get()}));
    }
    b.property("__present__", a::present_get, a_bool, a::guarded_set, a_no_return, a::guarded_del, a_no_return);
    b.property("__notation__", a::notation_get, a_str, a::guarded_set, a_no_return, a::guarded_del, a_no_return);
    b.property("__index__", a::index_get, a_int, a::guarded_set, a_no_return, a::guarded_del, a_no_return);
    b.method("__partial__", "self, raise_error", a::partial, a_none, tuple_of({Py_True}));
    b.property("__usage__", a::usage_get, a_str, a::guarded_set, a_no_return, a::guarded_del, a_no_return);
    b.static_method("__value_in_reference__", "*reference, value", a::value_in_reference, a_bool);
    b.static_method("__indices_of_reference__", "*reference, index_to_check", a::indices_of_reference,
                    a_tuple_int);
    b.method("__parse__", "self, *reference, capture_type, raise_errors", a::parse, a_parse_result, {},
             kwdefaults_of({{"capture_type", Py_None}, {"raise_errors", Py_True}}));
    b.property("__notpresent__", a::notpresent_get, a_bool, a::guarded_set, a_no_return, a::guarded_del,
               a_no_return);
    b.put("__orig_bases__", orig_bases.get());
    st.capture_types = capture_types.release();

    ref name = new_str("singlet");
    ref args = tuple_of({name.get(), bases.get(), b.ns.get()});
    return ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(&PyType_Type), args.get(), nullptr));
}

ref build_singlets(PyObject* module, module_state& st, host_names& h) {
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

    b.method("__getitem__", "self, name, /", g::getitem, a_empty);
    b.method("__setitem__", "self, name, value, /", g::setitem, a_none);
    b.method("__delitem__", "self, name, /", g::delitem, a_no_return);
    b.property("__readonly__", g::readonly_get, a_no_return, g::readonly_set, a_no_return, g::readonly_del,
               a_no_return);
    // Writes and deletes go through __readonly__, as on arguments.
    b.property("__base__", g::base_get, a_optional_singlet, argument::guarded_set, a_no_return, argument::guarded_del,
               a_no_return);
    {
        argv_defaults argv = read_argv(h.sys);
        ref s_empty = new_str(""), s_version = new_str("1.0");
        ref one = ref::steal(PyLong_FromLong(1));
        ref empty = ref::steal(PyTuple_New(0));
        ref defaults = tuple_of({Py_None, s_empty.get(), argv.reference.get(), one.get(), Py_False, empty.get(),
                                 argv.application_name.get(), s_version.get(), s_empty.get()});
        b.method("__init__",
                 "self, name, parent, helptext, reference, skip, auto_help, help_notations, application_name, "
                 "application_version, application_description",
                 g::init, a_none, std::move(defaults));
    }
    ref s_auto = new_str("auto"), s_empty = new_str("");
    b.method("__singlet__", "self, name, *notations, base, capture, helptext, required, default",
             g::register_singlet, a_self, {},
             kwdefaults_of({{"base", Py_False},
                            {"capture", s_auto.get()},
                            {"helptext", s_empty.get()},
                            {"required", Py_False},
                            {"default", Py_Ellipsis}}));
    b.method("__singlets__", "self, name, parent, helptext", g::register_singlets, a_self,
             tuple_of({Py_None, s_empty.get()}));
    {
        ref zero = ref::steal(PyLong_FromLong(0));
        b.method("__helptext__", "self, exit, exit_code, acknowledgement, usage", g::helptext, a_none,
                 tuple_of({zero.get(), Py_True, Py_True}));
    }
    b.method("__parse__", "self, reference, order", g::parse, a_empty, tuple_of({Py_None}));
    b.method("__object__", "self, name, /", g::object, a_object_result);
    b.method("__register_singlet_for_this_singlets_object__",
             "self, singlets_object_name, singlet_object_name, *notations, base, capture, helptext, required, "
             "default",
             g::register_singlet_for, a_self, {},
             kwdefaults_of({{"base", Py_False},
                            {"capture", s_auto.get()},
                            {"helptext", s_empty.get()},
                            {"required", Py_False},
                            {"default", Py_Ellipsis}}));
    b.method("__register_singlets_for_this_singlets_object__",
             "self, parent_singlets_object_name, child_singlets_object_name, helptext", g::register_singlets_for,
             a_self, tuple_of({s_empty.get()}));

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
    st.minus_one = PyLong_FromLong(-1);
    if (!st.empty_tuple || !st.minus_one) throw_error();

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

    st.typing = Py_NewRef(typing.get());
    st.typevar = Py_NewRef(typevar.get());
    host_names h{typing.get(), sys.get(), typevar.get()};

    ref singlet = build_singlet(module, st, h);
    bind(module, "singlet", singlet.get());
    st.singlet = singlet.release();
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlet)))
        st.singlet_tag = reinterpret_cast<PyTypeObject*>(st.singlet)->tp_version_tag;
    st.singlet_parts = snapshot_parts(st.singlet).release();

    ref singlets = build_singlets(module, st, h);
    bind(module, "singlets", singlets.get());
    st.singlets = singlets.release();
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlets)))
        st.singlets_tag = reinterpret_cast<PyTypeObject*>(st.singlets)->tp_version_tag;
    st.singlets_parts = snapshot_parts(st.singlets).release();
    st.object_class_descriptor = Py_XNewRef(_PyType_Lookup(&PyBaseObject_Type, st.s.dunder_class));
}

// Everything the statements create lives as long as the module, so a
// collection that their allocations would set off frees nothing; right after
// the host's own imports such a collection is a full one and costs a program
// milliseconds of its start-up. The collector is held off meanwhile and left
// as it was found.
struct collector_pause {
    collector_pause() = default;
    collector_pause(const collector_pause&) = delete;
    collector_pause& operator=(const collector_pause&) = delete;
    int was_enabled = PyGC_Disable();
    ~collector_pause() {
        if (was_enabled) PyGC_Enable();
    }
};

int module_exec(PyObject* module) noexcept {
    try {
        collector_pause pause;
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
