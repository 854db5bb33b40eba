/*
 * Decides whether reading an object's attributes can skip the generic protocol without running
 * code. kind_of sorts an object's type as singlet, singlets or none, caching each answer in a
 * verdicts record. It relies on class_intact, which requires an unchanged version tag and, through
 * parts_intact, requires every recorded descriptor group to match what host::descriptor_fields
 * reads now. snapshot_parts records those groups and must run on the freshly built class.
 * plain_dict, str_keys and plain_sequence cover the instance side: an exact dict of exact-str
 * keys, or a list or tuple that keeps its base's slots.
 */
#include "reading/plain.hpp"

#include "reading/host.hpp"

#include <algorithm>
#include <iterator>

namespace tamsel::reading {

namespace {

bool lookup_is(PyTypeObject* type, PyTypeObject* base, PyObject* name) {
    // Identity of the two lookups means the subclass inherits the base's entry. When both lack the
    // name, both give NULL, which also counts as equal.
    return _PyType_Lookup(type, name) == _PyType_Lookup(base, name);
}

// Whether the recorded group at `group` (a descriptor, then the functions it
// held when the class was built) still holds them.
bool holds_recorded(PyObject* const* group) {
    PyObject* now[3];
    // This fails whenever the layouts are closed, so the class then never counts as intact.
    if (!host::descriptor_fields(group[0], now)) return false;
    for (int k = 0; k < 3; ++k)
        if ((now[k] ? now[k] : Py_None) != group[1 + k]) return false;
    return true;
}

bool parts_intact(PyObject* parts) {
    if (!host::open() || !parts) return false;
    // The parts tuple is flat, in groups of four (descriptor, then three fields), hence the stride
    // of 4. An empty tuple passes.
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4)
        if (!holds_recorded(items + i)) return false;
    return true;
}

// `isinstance(o, C)` for a class C of metaclass `type` is the type test
// alone: `o.__class__` is object's own descriptor.
bool class_is_type(module_state& st, PyTypeObject* type) {
    // A custom getattro or an overridden __class__ could run code or change the isinstance answer,
    // so either one sends the object to the generic path.
    return type->tp_getattro == PyObject_GenericGetAttr &&
           _PyType_Lookup(type, st.s.dunder_class) == st.object_class_descriptor;
}

// Instances are true without asking (nested lookups truth-test what they find).
bool true_without_asking(PyTypeObject* type) {
    // With none of nb_bool, mp_length or sq_length, the host's truth test answers True without
    // calling anything.
    return !(type->tp_as_number && type->tp_as_number->nb_bool) &&
           !(type->tp_as_mapping && type->tp_as_mapping->mp_length) &&
           !(type->tp_as_sequence && type->tp_as_sequence->sq_length);
}

}  // namespace

bool class_intact(module_state& st, PyObject* cls) {
    // Only our two classes can be intact. Any other class gives false.
    if (cls == st.singlet) return pristine_class(cls, st.singlet_tag) && parts_intact(st.singlet_parts);
    if (cls == st.singlets) return pristine_class(cls, st.singlets_tag) && parts_intact(st.singlets_parts);
    return false;
}

kind kind_of(module_state& st, PyObject* o, verdicts& v) {
    PyTypeObject* type = Py_TYPE(o);
    auto* singlet = reinterpret_cast<PyTypeObject*>(st.singlet);
    auto* singlets = reinterpret_cast<PyTypeObject*>(st.singlets);
    auto singlet_intact = [&] {
        // -1 means not yet asked. The answer is computed at most once until the verdicts are
        // cleared.
        if (v.singlet_intact < 0) v.singlet_intact = class_intact(st, st.singlet) ? 1 : 0;
        return v.singlet_intact == 1;
    };
    auto singlets_intact = [&] {
        if (v.singlets_intact < 0) v.singlets_intact = class_intact(st, st.singlets) ? 1 : 0;
        return v.singlets_intact == 1;
    };
    // The exact classes need no override check, only their own intactness.
    if (type == singlet) return singlet_intact() ? kind::singlet : kind::none;
    if (type == singlets) return singlets_intact() ? kind::singlets : kind::none;
    // This is a linear search of the types already judged, and a cached none is reused too.
    for (const auto& [t, k] : v.types)
        if (t == type) return k;
    kind k = kind::none;
    // From here on, `type` is a subclass or an unrelated type.
    if (class_is_type(st, type) && true_without_asking(type)) {
        // Everything the library reads on an object of either class.
        if (PyType_IsSubtype(type, singlet) && singlet_intact()) {
            PyObject* names[] = {
                st.s.name,           st.s.notations,        st.s.capture_type,       st.s.helptext,
                st.s.default_,       st.s.required,         st.s.reference,          st.s.auto_help,
                st.s.help_notations, st.s.application_name, st.s.application_version,
                st.s.application_description,               st.s.ispresent,          st.s.index_in_ref,
                st.s.notation_in_ref, st.s.present_p,       st.s.notpresent_p,       st.s.notation_p,
                st.s.index_p,        st.s.usage_p,          st.s.readonly_p,         st.s.parse_m,
                st.s.partial_m,      st.s.helptext_m,       st.s.version_checker,    st.s.allowed_capture_types,
                st.s.attrs};
            // A single overridden name makes the type none.
            if (std::all_of(std::begin(names), std::end(names),
                            [&](PyObject* n) { return lookup_is(type, singlet, n); }))
                k = kind::singlet;
        } else if (PyType_IsSubtype(type, singlets) && singlets_intact()) {
            PyObject* names[] = {
                st.s.name,           st.s.parent,           st.s.helptext,           st.s.reference,
                st.s.collection,     st.s.base,             st.s.ispresent,          st.s.auto_help,
                st.s.help_notations, st.s.application_name, st.s.application_version,
                st.s.application_description,               st.s.base_p,             st.s.readonly_p,
                st.s.parse_m,        st.s.object_m,         st.s.helptext_m,         st.s.singlet_m,
                st.s.singlets_m,     st.s.attrs};
            if (std::all_of(std::begin(names), std::end(names),
                            [&](PyObject* n) { return lookup_is(type, singlets, n); }))
                k = kind::singlets;
        }
    }
    // The verdict is stored even when it is none, so the type is judged only once per verdicts
    // lifetime.
    v.types.emplace_back(type, k);
    return k;
}

PyObject* instance_dict(PyObject* o) noexcept { return host::instance_dict(o); }

bool str_keys(PyObject* d) noexcept {
    const int known = host::str_keys_only(d);
    // When the layouts are closed, the keys are walked. PyDict_Next runs no code, and an empty
    // dict gives true.
    if (known >= 0) return known == 1;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

ref plain_dict(PyObject* o) {
    PyObject* d = instance_dict(o);
    // The result is empty when there is no instance dict, it is a dict subclass, or any key is not
    // an exact str.
    if (!d || !PyDict_CheckExact(d) || !str_keys(d)) return {};
    return ref::borrow(d);
}

bool own_class_entry(module_state& st, PyObject* cls, PyObject* name) {
    // Any cls other than singlet is treated as singlets for both its tag and its parts.
    const unsigned int tag = cls == st.singlet ? st.singlet_tag : st.singlets_tag;
    if (!pristine_class(cls, tag)) return false;
    PyObject* entry = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), name);
    if (!entry) return false;
    // Other entries, such as functions or class attributes, are ours as long as the version tag is
    // unchanged, because assignment to the namespace would have changed it.
    if (!Py_IS_TYPE(entry, &PyProperty_Type) && !Py_IS_TYPE(entry, &PyStaticMethod_Type)) return true;
    PyObject* parts = cls == st.singlet ? st.singlet_parts : st.singlets_parts;
    if (!host::open() || !parts) return false;
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4)
        if (items[i] == entry) return holds_recorded(items + i);
    return false;
}

ref snapshot_parts(PyObject* cls) {
    ref parts = ref::steal(PyList_New(0));
    PyObject* ns = reinterpret_cast<PyTypeObject*>(cls)->tp_dict;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(ns, &pos, &key, &value)) {
        PyObject* f[3];
        // When the layouts are closed, nothing is recorded and the tuple is empty.
        if (!host::descriptor_fields(value, f)) continue;
        // Absent fields are stored as None so the tuple holds real objects. holds_recorded maps
        // NULL to None the same way.
        PyObject* group[] = {value, f[0] ? f[0] : Py_None, f[1] ? f[1] : Py_None, f[2] ? f[2] : Py_None};
        for (PyObject* item : group) check_int(PyList_Append(parts.get(), item));
    }
    return ref::steal(PyList_AsTuple(parts.get()));
}

bool plain_sequence(PyObject* o) noexcept {
    if (PyTuple_CheckExact(o) || PyList_CheckExact(o) || PyUnicode_CheckExact(o)) return true;
    // A str subclass gets no base, so it is never plain.
    PyTypeObject* base = PyList_Check(o) ? &PyList_Type : PyTuple_Check(o) ? &PyTuple_Type : nullptr;
    PyTypeObject* type = Py_TYPE(o);
    // A list or tuple subclass passes only if it keeps its base's iteration, length, item and
    // subscript slots, so walking it behaves like walking the base.
    return base && type->tp_iter == base->tp_iter && type->tp_as_sequence &&
           type->tp_as_sequence->sq_length == base->tp_as_sequence->sq_length &&
           type->tp_as_sequence->sq_item == base->tp_as_sequence->sq_item &&
           type->tp_as_mapping && type->tp_as_mapping->mp_subscript == base->tp_as_mapping->mp_subscript;
}

}  // namespace tamsel::reading
