// Module initialisation: the statements that run at import, in order. Each
// class's layout lives beside its operations (argument/layout.cpp,
// group/layout.cpp).
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "reading/host.hpp"
#include "reading/plain.hpp"
#include "module/layout.hpp"


namespace tamsel {
namespace {

ref import(const char* name) { return ref::steal(PyImport_ImportModule(name)); }

// PyModule_AddObjectRef adds its own reference, so the caller's ref still owns one.
void bind(PyObject* module, const char* name, PyObject* value) {
    check_int(PyModule_AddObjectRef(module, name, value));
}

// `from tamsel.exceptions import <name>`, with the host's ImportError for a
// missing name.
ref import_from(PyObject* from, const char* name) {
    // Mirrors the host's `from ... import` failure: the message names the module and its file when
    // those attributes exist.
    ref attr_name = new_str(name);
    ref value = get_optional_attr(from, attr_name.get());
    if (value) return value;
    ref mod_name = get_optional_attr(from, ref(new_str("__name__")).get());
    ref file = get_optional_attr(from, ref(new_str("__file__")).get());
    ref msg;
    if (mod_name && file)
        msg = ref::steal(
            PyUnicode_FromFormat("cannot import name %R from %R (%S)", attr_name.get(), mod_name.get(), file.get()));
    else if (mod_name)
        msg = ref::steal(
            PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", attr_name.get(), mod_name.get()));
    else
        msg = ref::steal(PyUnicode_FromFormat("cannot import name %R from '<unknown module name>'", attr_name.get()));
    // A missing __name__ or __file__ is passed as NULL, leaving the ImportError's name or path
    // unset.
    PyErr_SetImportError(msg.get(), mod_name ? mod_name.get() : nullptr, file ? file.get() : nullptr);
    throw_error();
}

void exec_statements(PyObject* module) {
    // Order matters: the module pointer and the strings come first, and the function type must be
    // ready before any class layout calls make_function.
    module_state& st = state_of(module);
    st.module = module;
    state_init_strings(st);
    check_int(function_type_init(module, st));
    st.empty_tuple = PyTuple_New(0);
    st.minus_one = PyLong_FromLong(-1);
    // Checked together; a NULL from either call leaves the error it set, which then propagates.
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
        // A non-empty fromlist makes the import return the submodule tamsel.exceptions rather than
        // the top package; level 0 is an absolute import, with the module's dict as globals.
        ref exceptions = ref::steal(
            PyImport_ImportModuleLevelObject(name.get(), PyModule_GetDict(module), nullptr, fromlist.get(), 0));
        ref pe = import_from(exceptions.get(), "ParameterError");
        bind(module, "ParameterError", pe.get());
        ref ae = import_from(exceptions.get(), "ArgumentError");
        bind(module, "ArgumentError", ae.get());
        ref pae = import_from(exceptions.get(), "ParseError");
        bind(module, "ParseError", pae.get());
        // Each module binding already holds its own reference; release moves the remaining one
        // into the state.
        st.parameter_error = pe.release();
        st.argument_error = ae.release();
        st.parse_error = pae.release();
    }

    ref typevar_cls = get_attr(typing.get(), ref(new_str("TypeVar")).get());
    // TypeVar('default'), also bound as the module attribute `default`.
    ref typevar = call(typevar_cls.get(), ref(new_str("default")).get());
    bind(module, "default", typevar.get());

    st.typing_iterable = get_attr(typing.get(), ref(new_str("Iterable")).get()).release();
    st.default_help_notations = str_tuple({"--help", "-h"}).release();

    // Set before the classes are built, because build_annotations refuses to run without st.typing
    // and st.typevar.
    st.typing = Py_NewRef(typing.get());
    st.typevar = Py_NewRef(typevar.get());
    host_names h{typing.get(), sys.get(), typevar.get()};

    reading::host::verify();
    ref singlet = argument::build_singlet(module, st, h);
    bind(module, "singlet", singlet.get());
    // Stored before singlets is built, since annotation kinds a_optional_singlet and
    // a_object_result need st.singlet.
    st.singlet = singlet.release();
    // The tag is recorded only when one could be assigned.
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlet)))
        st.singlet_tag = reinterpret_cast<PyTypeObject*>(st.singlet)->tp_version_tag;
    st.singlet_parts = reading::snapshot_parts(st.singlet).release();

    ref singlets = group::build_singlets(module, st, h);
    bind(module, "singlets", singlets.get());
    st.singlets = singlets.release();
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(st.singlets)))
        st.singlets_tag = reinterpret_cast<PyTypeObject*>(st.singlets)->tp_version_tag;
    st.singlets_parts = reading::snapshot_parts(st.singlets).release();
    // object's __class__ descriptor, found without running Python; the lookup result is borrowed
    // and may be NULL, hence the X form.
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
    // Any failure returns -1 with a Python error set, which fails the import; the pause restores
    // the collector whether the statements finish or throw.
    return boundary(-1, "tamsel.parsers: unexpected C++ exception during import", [&] {
        const collector_pause pause;
        exec_statements(module);
        return 0;
    });
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    module_state* st = static_cast<module_state*>(PyModule_GetState(module));
    // A module with no state block has nothing to visit.
    return st ? state_traverse(*st, visit, arg) : 0;
}

int module_clear(PyObject* module) {
    module_state* st = static_cast<module_state*>(PyModule_GetState(module));
    if (st) state_clear(*st);
    return 0;
}

// Runs when the module object is freed; clearing releases whatever the state still holds.
void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

}  // namespace

// sizeof(module_state) is allocated for each module object, with traverse, clear and free hooks
// for the collector.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "parsers",       nullptr,      sizeof(module_state), nullptr,
    module_slots,          module_traverse, module_clear, module_free,
};

}  // namespace tamsel

// Multi-phase initialisation: returns the definition, and the host creates the module and then
// runs the exec slot.
PyMODINIT_FUNC PyInit_parsers(void) { return PyModuleDef_Init(&tamsel::module_def); }
