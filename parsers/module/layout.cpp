/*
 * Builds the pieces a class body would make, for the two class layouts. build_annotations turns an
 * annotation kind into one function's annotations dict; make_function receives it as a callback
 * together with the kind, so typing is touched only when a function's annotations are first read.
 * class_builder collects a namespace dict: open_body puts __module__ and __qualname__, then
 * method, static_method and property add entries in body order, and make_class passes the finished
 * namespace to type(name, bases, ns). tuple_of, str_tuple and kwdefaults_of make the tuples and
 * dicts these steps need.
 */
#include "module/layout.hpp"

namespace tamsel {
namespace {

ref dict_return(PyObject* annotation) {
    ref d = ref::steal(PyDict_New());
    check_int(PyDict_SetItemString(d.get(), "return", annotation));
    return d;
}

ref empty_dict() { return ref::steal(PyDict_New()); }

ref typing_attr(module_state& st, const char* name) {
    ref key = new_str(name);
    return get_attr(st.typing, key.get());
}

// One item is passed bare, as `alias[x]` does in Python; several go as one tuple, as `alias[x, y]`
// does, so Tuple[int, ...] receives the tuple (int, Ellipsis).
ref subscript(PyObject* alias, std::initializer_list<PyObject*> items) {
    if (items.size() == 1) return ref::steal(PyObject_GetItem(alias, *items.begin()));
    ref t = tuple_of(items);
    return ref::steal(PyObject_GetItem(alias, t.get()));
}

}  // namespace

ref build_annotations(module_state& st, int kind) {
    // Annotations are built lazily, so this can run after the module state was cleared; the typing
    // module and the type variable must still be there, and so must the singlet class for the two
    // kinds that name it.
    const bool needs_class = kind == a_optional_singlet || kind == a_object_result;
    if (!st.typing || !st.typevar || (needs_class && !st.singlet)) {
        PyErr_SetString(PyExc_RuntimeError, "tamsel.parsers: the module has been cleared");
        throw_error();
    }
    PyObject* str_t = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    PyObject* bool_t = reinterpret_cast<PyObject*>(&PyBool_Type);
    PyObject* int_t = reinterpret_cast<PyObject*>(&PyLong_Type);
    ref value;
    // Every kind except a_empty and a_singlet_init yields a single return annotation, wrapped into
    // {'return': value} at the end.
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
            // Union[bool, str, Tuple[str, ...], default, None], where default is the module's type
            // variable.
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
        // The constructor's dict also annotates its parameter `default` with the type variable, so
        // it returns here instead of going through dict_return.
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
    // PyTuple_SET_ITEM steals a reference, so each borrowed item gets a new one first.
    for (PyObject* o : items) PyTuple_SET_ITEM(t.get(), i++, Py_NewRef(o));
    return t;
}

ref str_tuple(std::initializer_list<const char*> items) {
    ref t = ref::steal(PyTuple_New(Py_ssize_t(items.size())));
    Py_ssize_t i = 0;
    // release hands the fresh string's reference over to the tuple.
    for (const char* s : items) PyTuple_SET_ITEM(t.get(), i++, new_str(s).release());
    return t;
}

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
    // Insertion order is kept; a repeated key keeps its first position and takes the last value.
    for (const auto& [key, value] : items) check_int(PyDict_SetItemString(kw.get(), key, value));
    return kw;
}

void class_builder::put(const char* key, PyObject* value) const {
    check_int(PyDict_SetItemString(ns.get(), key, value));
}

// The class name serves as the qualname prefix, so a function's qualified name is 'cls.name';
// build_annotations and the kind go along, to be run on first read.
ref class_builder::fn(const char* name, const char* params, impl_fn impl, int annotations, ref defaults,
                      ref kwdefaults) {
    return make_function(module, st, cls, name, params, impl, std::move(defaults), std::move(kwdefaults),
                         build_annotations, annotations);
}

void class_builder::method(const char* name, const char* params, impl_fn impl, int annotations, ref defaults,
                           ref kwdefaults) {
    ref f = fn(name, params, impl, annotations, std::move(defaults), std::move(kwdefaults));
    put(name, f.get());
}

void class_builder::static_method(const char* name, const char* params, impl_fn impl, int annotations) {
    ref f = fn(name, params, impl, annotations);
    // Equivalent to decorating with @staticmethod in a class body.
    ref sm = call(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), f.get());
    put(name, sm.get());
}

void class_builder::property(const char* name, impl_fn getter, int getter_ann, impl_fn setter, int setter_ann,
                             impl_fn deleter, int deleter_ann) {
    // Follows the decorator chain of a class body: property(fget), then prop.setter(fset) and
    // prop.deleter(fdel), each returning a new property that rebinds the same name. The key keeps
    // its first position in the namespace and ends bound to the property that holds all three
    // functions.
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

void class_builder::open_body() const {
    // __module__ is the module's __name__, as the host sets it when a class body starts.
    ref module_name = ref::steal(PyModule_GetNameObject(module));
    put("__module__", module_name.get());
    ref qualname = new_str(cls);
    put("__qualname__", qualname.get());
}

ref class_builder::make_class(PyObject* bases) const {
    ref name = new_str(cls);
    ref args = tuple_of({name.get(), bases, ns.get()});
    // bases must be a tuple; the namespace is passed as built, so its entry order becomes the
    // class dict's order.
    return ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(&PyType_Type), args.get(), nullptr));
}

}  // namespace tamsel
