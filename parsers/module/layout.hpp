// What the two class layouts share: the kinds of return annotation and a
// builder that fills a class namespace the way a class body would.
#pragma once

#include "module/function.hpp"

#include <initializer_list>
#include <utility>

namespace tamsel {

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

ref build_annotations(module_state& st, int kind);

ref tuple_of(std::initializer_list<PyObject*> items);
ref str_tuple(std::initializer_list<const char*> items);
ref kwdefaults_of(std::initializer_list<std::pair<const char*, PyObject*>> items);

// Builds a class namespace the way a class body would: entries in order,
// properties rebound through setter and deleter, static methods wrapped.
struct class_builder {
    PyObject* module;
    module_state& st;
    const char* cls;
    ref ns = ref::steal(PyDict_New());

    void put(const char* key, PyObject* value) const;
    ref fn(const char* name, const char* params, impl_fn impl, int annotations, ref defaults = {}, ref kwdefaults = {});
    void method(const char* name, const char* params, impl_fn impl, int annotations, ref defaults = {},
                ref kwdefaults = {});
    void static_method(const char* name, const char* params, impl_fn impl, int annotations);
    void property(const char* name, impl_fn getter, int getter_ann, impl_fn setter, int setter_ann, impl_fn deleter,
                  int deleter_ann);
    // __module__ and __qualname__, the first entries of a class body.
    void open_body() const;
    // type(name, bases, namespace)
    ref make_class(PyObject* bases) const;
};

// Objects of the host the class layouts read at import.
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

argv_defaults read_argv(PyObject* sys);

}  // namespace tamsel
