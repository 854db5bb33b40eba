#include "group/lookup.hpp"

#include "argument/search.hpp"
#include "module/fastpath.hpp"
#include "module/function.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"

namespace tamsel::group {

namespace {

using argument::plain_kind;

// The member's `name` when it can be read without running code.
ref plain_name(module_state& st, PyObject* member, plain_kind kind, argument::kind_cache& kinds) {
    if (argument::plain_kind_of(st, member, kinds) != kind) return {};
    ref d = plain_dict(member);
    if (!d) return {};
    ref name = plain_get(d.get(), st.s.name);
    if (!name || !PyUnicode_CheckExact(name.get()) || plain_get(d.get(), st.s.object_m)) return {};
    return name;
}

}  // namespace

namespace {

ref find_in(module_state& st, PyObject* group, PyObject* name, argument::kind_cache& kinds) {
    bool ran_code = false;
    ref members = argument::collection_members(st, group, &ran_code, &kinds);
    if (ran_code) kinds = {};
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(members.get()); i < n; ++i) {
        if ((i & 0x3ff) == 0x3ff && PyErr_CheckSignals() < 0) throw_error();
        PyObject* member = PyTuple_GET_ITEM(members.get(), i);
        // Our own objects first, read without the generic protocol where
        // that reads the same; then whatever isinstance() says.
        plain_kind kind = argument::plain_kind_of(st, member, kinds);
        ref member_name = kind == plain_kind::none ? ref{} : plain_name(st, member, kind, kinds);
        if (!member_name) {
            kind = is_singlet(st, member) ? plain_kind::singlet
                   : is_singlets(st, member) ? plain_kind::singlets
                                             : plain_kind::none;
            if (kind == plain_kind::none) continue;
            member_name = get_attr(member, st.s.name);
            kinds = {};
        }
        const bool plain_compare = PyUnicode_CheckExact(member_name.get()) && PyUnicode_CheckExact(name);
        if (plain_compare ? exact_str_equal(member_name.get(), name) : equals(member_name.get(), name))
            return ref::borrow(member);
        if (!plain_compare) kinds = {};
        if (kind != plain_kind::singlets) continue;
        ref found;
        const bool own = own_operation(st, member, plain_kind::singlets, st.s.object_m, kinds);
        if (own) {
            const recursion_guard guard(recursion_guard::binding_call);
            found = find_in(st, member, name, kinds);
        } else {
            PyObject* args[] = {name};
            found = call_method(member, st.s.object_m, args);
        }
        if (found.get() != Py_None && truthy(found.get())) return found;
        // A call of another __object__ may have changed any class.
        if (!own) kinds = {};
    }
    return py_none();
}

}  // namespace

ref find_object(module_state& st, PyObject* group, PyObject* name) {
    argument::kind_cache kinds;
    return find_in(st, group, name, kinds);
}

name_index::name_index(module_state& st, PyObject* root) : st_(st), root_(ref::borrow(root)) {
    names_ = ref::steal(PyDict_New());
    if (!add(root)) names_.reset();
}

bool name_index::add(PyObject* group) {
    ref d = plain_dict(group);
    if (!d) return false;
    ref collection = plain_get(d.get(), st_.s.collection);
    if (!collection || !PyDict_CheckExact(collection.get())) return false;
    ref members = argument::collection_members(st_, group);
    argument::kind_cache kinds;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(members.get()); i < n; ++i) {
        PyObject* member = PyTuple_GET_ITEM(members.get(), i);
        const plain_kind kind = argument::plain_kind_of(st_, member, kinds);
        if (kind == plain_kind::none) {
            if (!argument::plainly_foreign(st_, member)) return false;
            continue;
        }
        ref name = plain_name(st_, member, kind, kinds);
        if (!name) return false;
        // The first object found under a name wins, as in the search.
        if (PyDict_SetDefault(names_.get(), name.get(), member) == nullptr) throw_error();
        if (kind == plain_kind::singlets) {
            const recursion_guard guard(recursion_guard::quiet);
            if (!guard || !add(member)) return false;
        }
    }
    return true;
}

ref name_index::find(PyObject* name) const {
    PyObject* found = PyDict_GetItemWithError(names_.get(), name);
    if (!found && PyErr_Occurred()) throw_error();
    return ref::borrow(found ? found : Py_None);
}

}  // namespace tamsel::group
