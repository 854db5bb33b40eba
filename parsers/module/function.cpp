/*
 * This is a callable type that behaves like the host's Python function for operations written in
 * C++. make_function parses a parameter spec string into interned names, counts and an optional
 * varargs name, and stores them with defaults and an impl pointer. A call goes through
 * function_vectorcall, which binds positional, keyword and default values into a fixed slot array,
 * raises the interpreter's own TypeError messages on a mismatch, and then hands the module state
 * and the bound values to impl. The dunder attributes are getset entries; __annotations__ and
 * __code__ are built on first read. function_type_init must run before make_function, because that
 * is where the type is created in the module state.
 */
#include "module/function.hpp"
#include "reading/plain.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {
namespace {

// This sizes the slot and bound arrays in function_vectorcall. make_function rejects specs with
// more positional plus keyword-only names than this, so those arrays cannot overflow. The varargs
// name is not counted, because extra arguments go into a tuple.
constexpr int max_params = 16;

// Its layout is fixed by function_members: the vectorcall, weakreflist and dict offsets are
// exposed from it. Py_TPFLAGS_HAVE_VECTORCALL makes calls use the vectorcall field.
struct function_object {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    // This is the C++ operation run after binding. It receives the state found through module.
    impl_fn impl;
    // It is cleared by function_clear. A call after that fails with RuntimeError instead of
    // reaching impl.
    PyObject* module;       // owner of the state
    PyObject* name;
    PyObject* qualname;
    PyObject* module_name;  // __module__
    PyObject* doc;
    PyObject* defaults;     // tuple or NULL
    PyObject* kwdefaults;   // dict or NULL
    PyObject* annotations;  // dict or NULL (created on read)
    annotations_fn make_annotations;  // pending annotations, or NULL
    // This value is passed unchanged to make_annotations.
    int annotation_kind;
    PyObject* code;         // made on first read
    PyObject* varnames;     // co_varnames of that code object
    PyObject* globals;
    PyObject* type_params;
    PyObject* dict;
    PyObject* weakreflist;
    // Its indices are the slot indices in function_vectorcall. The first posonlycount names cannot
    // be filled by keyword.
    PyObject* param_names;  // tuple: positional, then keyword-only (interned)
    // This counts all positional parameters, including the positional-only ones.
    int argcount;
    int posonlycount;
    int kwonlycount;
    // When this is set, extra positional arguments go into a varargs tuple instead of raising the
    // too-many error.
    bool has_varargs;
};

// The cast is valid only for objects of function_type, which is why plain_kwdefault and
// plain_last_default check the type first.
function_object* as_function(PyObject* o) { return reinterpret_cast<function_object*>(o); }

// --- argument binding, with the interpreter's own messages ------------------

[[noreturn]] void raise_missing(function_object* f, ref* slots, int start, int end, const char* kind) {
    // It collects the reprs of the unfilled slots in the range from start to end, in parameter
    // order, and joins them the way the interpreter does.
    ref names = ref::steal(PyList_New(0));
    for (int i = start; i < end; ++i) {
        if (!slots[i]) {
            ref r = repr_of(PyTuple_GET_ITEM(f->param_names, i));
            check_int(PyList_Append(names.get(), r.get()));
        }
    }
    Py_ssize_t len = PyList_GET_SIZE(names.get());
    ref text;
    if (len == 1) {
        text = ref::borrow(PyList_GET_ITEM(names.get(), 0));
    } else if (len == 2) {
        text = ref::steal(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names.get(), 0),
                                               PyList_GET_ITEM(names.get(), 1)));
    } else {
        // With three or more names, the last two form the tail and the rest are joined with
        // commas. For example, with 'a', 'b' and 'c' missing, the tail is ", 'b', and 'c'", the
        // list is cut down to 'a', and the result is "'a', 'b', and 'c'".
        ref tail = ref::steal(PyUnicode_FromFormat(", %U, and %U", PyList_GET_ITEM(names.get(), len - 2),
                                                   PyList_GET_ITEM(names.get(), len - 1)));
        check_int(PyList_SetSlice(names.get(), len - 2, len, nullptr));
        ref sep = new_str(", ");
        ref head = ref::steal(PyUnicode_Join(sep.get(), names.get()));
        text = ref::steal(PyUnicode_Concat(head.get(), tail.get()));
    }
    PyErr_Format(PyExc_TypeError, "%U() missing %i required %s argument%s: %U", f->qualname, int(len), kind,
                 len == 1 ? "" : "s", text.get());
    throw_error();
}

// It counts the keyword-only arguments that were given so the message can mention them. For
// example, with argcount 3, one default and 5 given, defcount 1 gives "from 2 to 3", so the
// message reads "takes from 2 to 3 positional arguments but 5 were given".
[[noreturn]] void raise_too_many(function_object* f, ref* slots, Py_ssize_t given) {
    Py_ssize_t kwonly_given = 0;
    for (int i = f->argcount; i < f->argcount + f->kwonlycount; ++i)
        if (slots[i]) ++kwonly_given;
    Py_ssize_t defcount = f->defaults ? PyTuple_GET_SIZE(f->defaults) : 0;
    ref sig;
    bool plural = false;
    if (defcount) {
        plural = true;
        sig = ref::steal(PyUnicode_FromFormat("from %zd to %d", f->argcount - defcount, f->argcount));
    } else {
        plural = f->argcount != 1;
        sig = ref::steal(PyUnicode_FromFormat("%d", f->argcount));
    }
    ref kwonly_sig;
    if (kwonly_given) {
        kwonly_sig = ref::steal(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                                     given != 1 ? "s" : "", kwonly_given,
                                                     kwonly_given != 1 ? "s" : ""));
    } else {
        kwonly_sig = new_str("");
    }
    PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", f->qualname,
                 sig.get(), plural ? "s" : "", given, kwonly_sig.get(),
                 given == 1 && !kwonly_given ? "was" : "were");
    throw_error();
}

// Reports positional-only parameters passed by keyword; returns false when
// there are none.
bool raise_posonly_as_keyword(function_object* f, PyObject* kwnames) {
    // This runs only after a keyword matched no other parameter. Every positional-only name is
    // checked against every keyword.
    ref names = ref::steal(PyList_New(0));
    Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (int k = 0; k < f->posonlycount; ++k) {
        PyObject* posonly = PyTuple_GET_ITEM(f->param_names, k);
        for (Py_ssize_t j = 0; j < nkw; ++j) {
            PyObject* kw = PyTuple_GET_ITEM(kwnames, j);
            // The identity test avoids a comparison for interned names. The equality test also
            // catches strs that are equal without being the same object.
            if (kw == posonly || check_int(PyObject_RichCompareBool(posonly, kw, Py_EQ))) {
                check_int(PyList_Append(names.get(), kw));
            }
        }
    }
    if (PyList_GET_SIZE(names.get()) == 0) return false;
    ref sep = new_str(", ");
    ref joined = ref::steal(PyUnicode_Join(sep.get(), names.get()));
    PyErr_Format(PyExc_TypeError, "%U() got some positional-only arguments passed as keyword arguments: '%U'",
                 f->qualname, joined.get());
    throw_error();
}

// Binding proceeds in a fixed order: positional arguments first, then the varargs tuple, then
// keywords, then the too-many check, then positional defaults and keyword-only defaults. Only
// after all of that is impl called. Errors are set as the interpreter would set them, and boundary
// turns a stray C++ exception into a Python error with a NULL return.
PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) noexcept {
    function_object* f = as_function(callable);
    return boundary<PyObject*>(nullptr, "tamsel.parsers: unexpected C++ exception", [&]() -> PyObject* {
        const recursion_guard guard(recursion_guard::binding_call);
        const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
        const int total = f->argcount + f->kwonlycount;
        // These hold references for the whole call. An empty slot means the parameter has not been
        // given yet.
        ref slots[max_params];

        // Keep the defaults alive for the whole call: the operation may run
        // code that reassigns __defaults__ or __kwdefaults__.
        ref defaults = ref::borrow(f->defaults);
        ref kwdefaults = ref::borrow(f->kwdefaults);

        // n is the number of positional arguments that fill parameters. For example, with nargs 5
        // and argcount 3, n is 3 and the other 2 go to varargs, or raise the too-many error at the
        // check below.
        const Py_ssize_t n = nargs < f->argcount ? nargs : f->argcount;
        for (Py_ssize_t i = 0; i < n; ++i) slots[i] = ref::borrow(args[i]);
        ref varargs;
        if (f->has_varargs) {
            Py_ssize_t extra = nargs - n;
            // When has_varargs is set, a tuple is made even if it is empty, so impl always
            // receives a tuple in that case.
            varargs = ref::steal(PyTuple_New(extra));
            for (Py_ssize_t i = 0; i < extra; ++i) PyTuple_SET_ITEM(varargs.get(), i, Py_NewRef(args[n + i]));
        }

        if (kwnames) {
            const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
            for (Py_ssize_t k = 0; k < nkw; ++k) {
                PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
                PyObject* value = args[nargs + k];
                // PyUnicode_Check also accepts str subclasses. Anything else used as a keyword is
                // rejected.
                if (!PyUnicode_Check(keyword)) {
                    PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", f->qualname);
                    throw_error();
                }
                // The search starts after the positional-only names, so those can never be filled
                // by keyword. The identity pass comes first because the names are interned; the
                // equality pass handles keywords that are not the same object.
                int j = f->posonlycount;
                for (; j < total; ++j)
                    if (PyTuple_GET_ITEM(f->param_names, j) == keyword) break;
                if (j == total) {
                    for (j = f->posonlycount; j < total; ++j)
                        if (check_int(PyObject_RichCompareBool(keyword, PyTuple_GET_ITEM(f->param_names, j), Py_EQ)))
                            break;
                }
                if (j == total) {
                    // This call raises if any keyword names a positional-only parameter. Otherwise
                    // it returns false and the unexpected-keyword error follows.
                    if (f->posonlycount) raise_posonly_as_keyword(f, kwnames);
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", f->qualname,
                                 keyword);
                    throw_error();
                }
                // A slot that is already filled, either positionally or by an earlier keyword,
                // means the same parameter was given twice.
                if (slots[j]) {
                    PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", f->qualname,
                                 keyword);
                    throw_error();
                }
                slots[j] = ref::borrow(value);
            }
        }

        // This check comes after the keyword loop, so a keyword error is reported before a
        // too-many error.
        if (nargs > f->argcount && !f->has_varargs) raise_too_many(f, slots, nargs);

        // m is the number of positional parameters without a default. The loop start skips
        // defaults whose slots were filled positionally. For example, with argcount 3, defaults
        // (d1, d2) and nargs 2, m is 1 and n is 2, so the loop starts at 1 and fills only slot 2
        // with d2, unless a keyword already filled it.
        if (nargs < f->argcount) {
            const Py_ssize_t defcount = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
            const Py_ssize_t m = f->argcount - defcount;
            for (Py_ssize_t i = nargs; i < m; ++i) {
                if (!slots[i]) raise_missing(f, slots, 0, int(m), "positional");
            }
            for (Py_ssize_t i = (n > m ? n - m : 0); i < defcount; ++i) {
                if (!slots[m + i]) slots[m + i] = ref::borrow(PyTuple_GET_ITEM(defaults.get(), i));
            }
        }

        // Each unfilled keyword-only slot is looked up in kwdefaults by its interned name. All
        // missing names are reported together after the loop.
        if (f->kwonlycount) {
            bool missing = false;
            for (int i = f->argcount; i < total; ++i) {
                if (slots[i]) continue;
                if (kwdefaults) {
                    PyObject* def = PyDict_GetItemWithError(kwdefaults.get(), PyTuple_GET_ITEM(f->param_names, i));
                    if (def) {
                        slots[i] = ref::borrow(def);
                        continue;
                    }
                    if (PyErr_Occurred()) throw_error();
                }
                missing = true;
            }
            if (missing) raise_missing(f, slots, f->argcount, total, "keyword-only");
        }

        // These are plain pointers. slots, defaults and kwdefaults keep them alive until impl
        // returns.
        PyObject* bound[max_params];
        for (int i = 0; i < total; ++i) bound[i] = slots[i].get();
        if (!f->module) {
            PyErr_SetString(PyExc_RuntimeError, "tamsel.parsers: the module has been cleared");
            throw_error();
        }
        ref module = ref::borrow(f->module);
        module_state& st = state_of(module.get());
        // The state counts as cleared when both singlet and function_type are NULL.
        if (!st.singlet && !st.function_type) {
            PyErr_SetString(PyExc_RuntimeError, "tamsel.parsers: the module has been cleared");
            throw_error();
        }
        // A NULL result with no error set becomes SystemError, so a NULL return always carries an
        // error.
        ref result = f->impl(st, call_args{bound, varargs.get()});
        if (!result && !PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, "tamsel.parsers: operation returned no result");
        }
        return result.release();
    });
}

// --- type slots -------------------------------------------------------------

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    // Instances of a heap type hold a reference to their type, which function_dealloc releases.
    // That is why the type is visited here.
    function_object* f = as_function(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->module);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module_name);
    Py_VISIT(f->doc);
    Py_VISIT(f->defaults);
    Py_VISIT(f->kwdefaults);
    Py_VISIT(f->annotations);
    Py_VISIT(f->code);
    Py_VISIT(f->varnames);
    Py_VISIT(f->globals);
    Py_VISIT(f->type_params);
    Py_VISIT(f->dict);
    Py_VISIT(f->param_names);
    return 0;
}

// As the host's own function type: only fields that can take part in a
// cycle are cleared, and the names become empty strs, so that a function the
// collector cleared can still be called (and fail cleanly) or shown.
int function_clear(PyObject* self) {
    // varnames and param_names are kept, so binding still works after a clear.
    function_object* f = as_function(self);
    Py_CLEAR(f->module);
    Py_CLEAR(f->module_name);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->kwdefaults);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->code);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->type_params);
    Py_CLEAR(f->dict);
    // If the empty str cannot be made, name and qualname keep their old values. Otherwise name
    // takes a new reference and qualname takes the one from PyUnicode_New.
    if (PyObject* empty = PyUnicode_New(0, 0)) {
        Py_XSETREF(f->name, Py_NewRef(empty));
        Py_XSETREF(f->qualname, empty);
    }
    return 0;
}

// This releases the fields that function_clear leaves in place.
void function_free(function_object* f) {
    function_clear(reinterpret_cast<PyObject*>(f));
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->varnames);
    Py_CLEAR(f->param_names);
}

// The object is untracked before anything is freed, so the collector never sees a half-freed
// object. Weak references are cleared while the fields are still intact. tp is read first because
// tp_free is taken from it and the type is released last.
void function_dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (as_function(self)->weakreflist) PyObject_ClearWeakRefs(self);
    function_free(as_function(self));
    tp->tp_free(self);
    Py_DECREF(tp);
}

// An access through an instance gives a bound method. An access through the class, or with None as
// the instance, gives the function itself.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// A cleared function (reachable only from a gc cycle being torn down) must
// still answer attribute reads without dereferencing NULL.
PyObject* or_none(PyObject* o) { return Py_NewRef(o ? o : Py_None); }

PyObject* get_name(PyObject* self, void*) { return or_none(as_function(self)->name); }
// Deletion, which passes a NULL value, is rejected just like a value that is not a str.
int set_name(PyObject* self, PyObject* value, void*) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__name__ must be set to a string object");
        return -1;
    }
    Py_XSETREF(as_function(self)->name, Py_NewRef(value));
    return 0;
}

PyObject* get_qualname(PyObject* self, void*) { return or_none(as_function(self)->qualname); }
int set_qualname(PyObject* self, PyObject* value, void*) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
        return -1;
    }
    Py_XSETREF(as_function(self)->qualname, Py_NewRef(value));
    return 0;
}

PyObject* get_module(PyObject* self, void*) { return or_none(as_function(self)->module_name); }
// Any value is accepted. Deletion stores NULL, which reads back as None.
int set_module(PyObject* self, PyObject* value, void*) {
    Py_XSETREF(as_function(self)->module_name, Py_XNewRef(value));
    return 0;
}

PyObject* get_doc(PyObject* self, void*) { return or_none(as_function(self)->doc); }
int set_doc(PyObject* self, PyObject* value, void*) {
    Py_XSETREF(as_function(self)->doc, Py_XNewRef(value));
    return 0;
}

PyObject* get_defaults(PyObject* self, void*) { return or_none(as_function(self)->defaults); }
int set_defaults(PyObject* self, PyObject* value, void*) {
    // Both None and deletion store NULL, so the function then has no defaults and binding fills
    // nothing from them.
    if (value == Py_None) value = nullptr;
    if (value && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Py_XSETREF(as_function(self)->defaults, Py_XNewRef(value));
    return 0;
}

PyObject* get_kwdefaults(PyObject* self, void*) { return or_none(as_function(self)->kwdefaults); }
int set_kwdefaults(PyObject* self, PyObject* value, void*) {
    if (value == Py_None) value = nullptr;
    if (value && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->kwdefaults, Py_XNewRef(value));
    return 0;
}

// A pending maker runs on the first read and is then dropped, so it never runs twice. Without a
// maker, or once the module is cleared, a new empty dict is made and kept.
PyObject* get_annotations(PyObject* self, void*) {
    function_object* f = as_function(self);
    if (!f->annotations) {
        if (f->make_annotations && f->module) {
            // Building them runs Python code, which may have set them meanwhile.
            PyObject* made = boundary<PyObject*>(nullptr, "tamsel.parsers: unexpected C++ exception", [&] {
                ref module = ref::borrow(f->module);
                return f->make_annotations(state_of(module.get()), f->annotation_kind).release();
            });
            // When the maker fails, make_annotations stays set, so the next read tries again.
            if (!made) return nullptr;
            Py_XSETREF(f->annotations, made);
            f->make_annotations = nullptr;
        } else {
            f->annotations = PyDict_New();
            if (!f->annotations) return nullptr;
        }
    }
    return Py_NewRef(f->annotations);
}
// This also drops any pending maker, so a value that was assigned or deleted is never overwritten
// by a later build.
int set_annotations(PyObject* self, PyObject* value, void*) {
    if (value == Py_None) value = nullptr;
    if (value && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->annotations, Py_XNewRef(value));
    as_function(self)->make_annotations = nullptr;
    return 0;
}

ref build_code(function_object* f);

// The code object is built on the first read and kept. A failed build returns NULL and leaves code
// unset, so the next read retries. Without varnames, the read gives None.
PyObject* get_code(PyObject* self, void*) {
    function_object* f = as_function(self);
    if (!f->code && f->varnames) {
        PyObject* made = boundary<PyObject*>(nullptr, "tamsel.parsers: unexpected C++ exception",
                                             [&] { return build_code(f).release(); });
        if (!made) return nullptr;
        Py_XSETREF(f->code, made);
    }
    return or_none(f->code);
}
PyObject* get_globals(PyObject* self, void*) { return or_none(as_function(self)->globals); }
PyObject* get_none(PyObject*, void*) { Py_RETURN_NONE; }

// A NULL value reads as a new empty tuple, which is not stored.
PyObject* get_type_params(PyObject* self, void*) {
    function_object* f = as_function(self);
    if (!f->type_params) return PyTuple_New(0);
    return Py_NewRef(f->type_params);
}
// Deletion is rejected together with any value that is not a tuple.
int set_type_params(PyObject* self, PyObject* value, void*) {
    if (!value || !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__type_params__ must be set to a tuple");
        return -1;
    }
    Py_XSETREF(as_function(self)->type_params, Py_NewRef(value));
    return 0;
}

// __code__, __globals__ and __closure__ have no setter, so assigning to them raises.
PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__module__", get_module, set_module, nullptr, nullptr},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__closure__", get_none, nullptr, nullptr, nullptr},
    {"__type_params__", get_type_params, set_type_params, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef function_members[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(function_object, vectorcall), Py_READONLY, nullptr},
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(function_object, weakreflist), Py_READONLY, nullptr},
    {"__dictoffset__", Py_T_PYSSIZET, offsetof(function_object, dict), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// tp_call goes through PyVectorcall_Call, so a call made through tp_call still reaches
// function_vectorcall via the vectorcall field.
PyType_Slot function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(function_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(function_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(function_clear)},
    {Py_tp_descr_get, reinterpret_cast<void*>(function_descr_get)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(function_repr)},
    {Py_tp_getset, function_getset},
    {Py_tp_members, function_members},
    {0, nullptr},
};

// DISALLOW_INSTANTIATION means that only make_function creates instances. METHOD_DESCRIPTOR lets
// the interpreter call one as a method without building a bound method object first.
PyType_Spec function_spec = {
    "tamsel.parsers.function",
    sizeof(function_object),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    function_slots,
};

// --- construction -----------------------------------------------------------

struct parsed_params {
    std::vector<std::string> positional;
    std::vector<std::string> kwonly;
    std::string varargs;
    // This counts the positional names before "/", and stays 0 when there is no "/".
    int posonly = 0;
    bool has_varargs = false;
};

// The spec is split on commas and each token has its spaces trimmed; empty tokens are skipped. A
// token starting with "*" names varargs and makes every later name keyword-only. For example,
// "self, /, name, *notations, base" gives positional self and name, posonly 1, varargs notations
// and keyword-only base.
parsed_params parse_params(std::string_view spec) {
    parsed_params out;
    bool after_star = false;
    while (!spec.empty()) {
        size_t comma = spec.find(',');
        std::string_view tok = spec.substr(0, comma);
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        while (!tok.empty() && tok.front() == ' ') tok.remove_prefix(1);
        while (!tok.empty() && tok.back() == ' ') tok.remove_suffix(1);
        if (tok.empty()) continue;
        if (tok == "/") {
            out.posonly = int(out.positional.size());
        } else if (tok.front() == '*') {
            after_star = true;
            out.has_varargs = true;
            out.varargs = std::string(tok.substr(1));
        } else if (after_star) {
            out.kwonly.emplace_back(tok);
        } else {
            out.positional.emplace_back(tok);
        }
    }
    return out;
}

// The names are interned so that the identity pass in function_vectorcall can match keywords
// without a comparison.
ref intern(const std::string& s) {
    PyObject* o = PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size()));
    if (!o) throw_error();
    PyUnicode_InternInPlace(&o);
    return ref::steal(o);
}

// It takes an empty code object and calls its replace method with the counts, variable names and
// flags, so that __code__ describes the same parameters that binding uses.
ref build_code(function_object* f) {
    ref file_name = new_str("__file__");
    ref filename = f->module ? get_optional_attr(f->module, file_name.get()) : ref{};
    // A missing __file__, a non-str __file__ or a cleared module all give the placeholder file
    // name.
    if (!filename || !PyUnicode_Check(filename.get())) filename = new_str("<tamsel.parsers>");
    const char* file = PyUnicode_AsUTF8(filename.get());
    const char* name = PyUnicode_AsUTF8(f->name);
    if (!file || !name) throw_error();
    ref empty = ref::steal(reinterpret_cast<PyObject*>(PyCode_NewEmpty(file, name, 0)));
    ref replace = get_attr(empty.get(), ref(new_str("replace")).get());
    ref kwargs = ref::steal(PyDict_New());
    auto put = [&](const char* key, PyObject* value) {
        ref owned = ref::steal(value);
        check_int(PyDict_SetItemString(kwargs.get(), key, owned.get()));
    };
    put("co_argcount", PyLong_FromLong(f->argcount));
    put("co_posonlyargcount", PyLong_FromLong(f->posonlycount));
    put("co_kwonlyargcount", PyLong_FromLong(f->kwonlycount));
    put("co_nlocals", PyLong_FromSsize_t(PyTuple_GET_SIZE(f->varnames)));
    put("co_varnames", Py_NewRef(f->varnames));
    put("co_flags", PyLong_FromLong(CO_OPTIMIZED | CO_NEWLOCALS | (f->has_varargs ? CO_VARARGS : 0)));
    put("co_name", Py_NewRef(f->name));
    put("co_qualname", Py_NewRef(f->qualname));
    ref noargs = ref::steal(PyTuple_New(0));
    return ref::steal(PyObject_Call(replace.get(), noargs.get(), kwargs.get()));
}

}  // namespace

// This must run before make_function, which allocates its objects from st.function_type.
int function_type_init(PyObject* module, module_state& st) {
    st.function_type = reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &function_spec, nullptr));
    return st.function_type ? 0 : -1;
}

ref make_function(PyObject* module, module_state& st, const char* qualname_prefix, const char* name,
                  const char* params, impl_fn impl, ref defaults, ref kwdefaults, annotations_fn annotations,
                  int annotation_kind) {
    parsed_params p = parse_params(params);
    const Py_ssize_t total = Py_ssize_t(p.positional.size() + p.kwonly.size());
    // The limit is checked before any tuple is built, so an oversized spec allocates nothing.
    if (total > max_params) {
        PyErr_SetString(PyExc_SystemError, "tamsel.parsers: too many parameters");
        throw_error();
    }
    ref names = ref::steal(PyTuple_New(total));
    // The varargs name comes after the keyword-only names in varnames, while param_names leaves it
    // out entirely.
    ref varnames = ref::steal(PyTuple_New(total + (p.has_varargs ? 1 : 0)));
    Py_ssize_t i = 0;
    for (const auto& n : p.positional) {
        ref s = intern(n);
        PyTuple_SET_ITEM(names.get(), i, Py_NewRef(s.get()));
        PyTuple_SET_ITEM(varnames.get(), i, s.release());
        ++i;
    }
    for (const auto& n : p.kwonly) {
        ref s = intern(n);
        PyTuple_SET_ITEM(names.get(), i, Py_NewRef(s.get()));
        PyTuple_SET_ITEM(varnames.get(), i, s.release());
        ++i;
    }
    if (p.has_varargs) PyTuple_SET_ITEM(varnames.get(), i, intern(p.varargs).release());

    ref pyname = intern(name);
    // The qualname is the prefix and the name joined by a dot, and it is used in every binding
    // error and in the repr.
    ref qualname = ref::steal(PyUnicode_FromFormat("%s.%s", qualname_prefix, name));
    ref module_name = ref::steal(PyModule_GetNameObject(module));
    ref globals = ref::borrow(PyModule_GetDict(module));

    // PyType_GenericAlloc zeroes the object, so dict, weakreflist and type_params start as NULL.
    PyObject* obj = PyType_GenericAlloc(st.function_type, 0);
    if (!obj) throw_error();
    ref result = ref::steal(obj);
    function_object* f = as_function(obj);
    f->vectorcall = function_vectorcall;
    f->impl = impl;
    f->module = Py_NewRef(module);
    f->name = pyname.release();
    f->qualname = qualname.release();
    f->module_name = module_name.release();
    f->doc = Py_NewRef(Py_None);
    f->defaults = defaults.release();
    f->kwdefaults = kwdefaults.release();
    f->annotations = nullptr;
    f->make_annotations = annotations;
    f->annotation_kind = annotation_kind;
    f->code = nullptr;
    f->varnames = varnames.release();
    f->globals = globals.release();
    f->param_names = names.release();
    f->argcount = int(p.positional.size());
    f->posonlycount = p.posonly;
    f->kwonlycount = int(p.kwonly.size());
    f->has_varargs = p.has_varargs;
    return result;
}

}  // namespace tamsel

namespace tamsel {

// It reads the stored keyword default directly instead of going through __kwdefaults__. It does
// this only for an exact function_type whose kwdefaults is an exact dict that reading::str_keys
// accepts. A failed or empty lookup clears any error and returns false.
bool plain_kwdefault(module_state& st, PyObject* fn, PyObject* name, ref& out) {
    if (!fn || Py_TYPE(fn) != st.function_type) return false;
    PyObject* kw = as_function(fn)->kwdefaults;
    if (!kw || !PyDict_CheckExact(kw) || !reading::str_keys(kw)) return false;
    PyObject* v = PyDict_GetItemWithError(kw, name);
    if (!v) {
        PyErr_Clear();
        return false;
    }
    out = ref::borrow(v);
    return true;
}

// It gives the last positional default. It returns false when there are none or more defaults than
// positional parameters.
bool plain_last_default(module_state& st, PyObject* fn, ref& out) {
    if (!fn || Py_TYPE(fn) != st.function_type) return false;
    PyObject* defaults = as_function(fn)->defaults;
    if (!defaults || !PyTuple_Check(defaults)) return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(defaults);
    if (n < 1 || n > as_function(fn)->argcount) return false;
    out = ref::borrow(PyTuple_GET_ITEM(defaults, n - 1));
    return true;
}

}  // namespace tamsel
