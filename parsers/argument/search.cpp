// Reference search: whether a token is a notation of a present argument among
// the reference objects, and where present arguments stand after a position.
// Groups among the reference objects count with all their members.
#include "argument/search.hpp"

#include "argument/singlet.hpp"
#include "module/fastpath.hpp"
#include "module/records.hpp"

#include <algorithm>
#include <unordered_set>

namespace tamsel::argument {

namespace {

// Bounds the descent through nested groups (a group can be put into its own
// collection).
constexpr const char* nested_groups = " while searching nested groups";

// Long walks stay responsive to Ctrl-C.
inline void poll_signals(Py_ssize_t step) {
    if ((step & 0xfff) == 0xfff && PyErr_CheckSignals() < 0) throw_error();
}

void index_search_into(module_state& st, PyObject* objects, PyObject* index_to_check, PyObject* out,
                       std::unordered_set<Py_ssize_t>& seen, bool& all_small) {
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(objects); i < n; ++i) {
        poll_signals(i);
        PyObject* obj = PyTuple_GET_ITEM(objects, i);
        if (is_singlet(st, obj)) {
            ref present = get_attr(obj, st.s.present_p);
            if (!truthy(present.get())) continue;
            ref index = get_attr(obj, st.s.index_p);
            if (check_int(PyObject_RichCompareBool(index.get(), index_to_check, Py_GT))) {
                check_int(PyList_Append(out, index.get()));
                // Appended unconditionally, but remembered for the groups'
                // duplicate test below.
                if (all_small && PyLong_CheckExact(index.get())) {
                    int overflow = 0;
                    const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
                    if (overflow) all_small = false; else seen.insert(Py_ssize_t(v));
                } else {
                    all_small = false;
                }
            }
        } else if (is_singlets(st, obj)) {
            ref members = collection_members(st, obj);
            ref found;
            {
                const recursion_guard guard(nested_groups);
                found = index_search(st, members.get(), index_to_check);
            }
            for (Py_ssize_t k = 0, m = PyTuple_GET_SIZE(found.get()); k < m; ++k) {
                ref index = ref::borrow(PyTuple_GET_ITEM(found.get(), k));
                // Exact ints compare by value alone, so a set of values
                // answers the duplicate test; anything else takes the
                // host's own membership test.
                if (all_small && PyLong_CheckExact(index.get())) {
                    int overflow = 0;
                    const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
                    if (!overflow) {
                        if (seen.insert(Py_ssize_t(v)).second) check_int(PyList_Append(out, index.get()));
                        continue;
                    }
                }
                all_small = false;
                if (!contains(out, index.get())) check_int(PyList_Append(out, index.get()));
            }
        }
    }
}

bool lookup_is(PyTypeObject* type, PyTypeObject* base, PyObject* name) {
    return _PyType_Lookup(type, name) == _PyType_Lookup(base, name);
}

}  // namespace

ref collection_members(module_state& st, PyObject* group, bool* ran_code, kind_cache* cache) {
    ref collection;
    {
        kind_cache own;
        kind_cache& kinds = cache ? *cache : own;
        ref d = plain_kind_of(st, group, kinds) == plain_kind::singlets ? plain_dict(group) : ref{};
        if (d) collection = plain_get(d.get(), st.s.collection);
    }
    if (!collection) {
        collection = get_attr(group, st.s.collection);
        if (ran_code) *ran_code = true;
    }
    if (PyDict_CheckExact(collection.get())) {
        const Py_ssize_t n = PyDict_GET_SIZE(collection.get());
        ref out = ref::steal(PyTuple_New(n));
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0, i = 0;
        while (i < n && PyDict_Next(collection.get(), &pos, &key, &value))
            PyTuple_SET_ITEM(out.get(), i++, Py_NewRef(value));
        return out;
    }
    if (ran_code) *ran_code = true;
    ref values = ref::steal(PyObject_CallMethodNoArgs(collection.get(), st.s.values));
    return ref::steal(PySequence_Tuple(values.get()));
}

bool value_search(module_state& st, PyObject* objects, PyObject* value) {
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(objects); i < n; ++i) {
        poll_signals(i);
        PyObject* obj = PyTuple_GET_ITEM(objects, i);
        if (is_singlet(st, obj)) {
            ref present = get_attr(obj, st.s.present_p);
            if (!truthy(present.get())) continue;
            ref notations = get_attr(obj, st.s.notations);
            if (contains(notations.get(), value)) return true;
        } else if (is_singlets(st, obj)) {
            ref members = collection_members(st, obj);
            const recursion_guard guard(nested_groups);
            if (value_search(st, members.get(), value)) return true;
        }
    }
    return false;
}

ref index_search(module_state& st, PyObject* objects, PyObject* index_to_check) {
    ref out = ref::steal(PyList_New(0));
    std::unordered_set<Py_ssize_t> seen;
    bool all_small = true;
    index_search_into(st, objects, index_to_check, out.get(), seen, all_small);
    return ref::steal(PyList_AsTuple(out.get()));
}

plain_kind plain_kind_of(module_state& st, PyObject* o, kind_cache& cache) {
    PyTypeObject* type = Py_TYPE(o);
    auto* singlet = reinterpret_cast<PyTypeObject*>(st.singlet);
    auto* singlets = reinterpret_cast<PyTypeObject*>(st.singlets);
    auto singlet_intact = [&] {
        if (cache.singlet_intact < 0) cache.singlet_intact = intact_singlet(st);
        return cache.singlet_intact == 1;
    };
    auto singlets_intact = [&] {
        if (cache.singlets_intact < 0) cache.singlets_intact = intact_singlets(st);
        return cache.singlets_intact == 1;
    };
    if (type == singlet) return singlet_intact() ? plain_kind::singlet : plain_kind::none;
    if (type == singlets) return singlets_intact() ? plain_kind::singlets : plain_kind::none;
    for (const auto& [t, kind] : cache.types)
        if (t == type) return kind;
    plain_kind kind = plain_kind::none;
    // A subclass that overrides none of what we read, and whose instances
    // are true without asking (nested lookups truth-test what they find).
    const bool plain_truth = !(type->tp_as_number && type->tp_as_number->nb_bool) &&
                             !(type->tp_as_mapping && type->tp_as_mapping->mp_length) &&
                             !(type->tp_as_sequence && type->tp_as_sequence->sq_length);
    if (type->tp_getattro == PyObject_GenericGetAttr && plain_truth) {
        if (PyType_IsSubtype(type, singlet) && singlet_intact()) {
            PyObject* names[] = {st.s.present_p,  st.s.index_p,    st.s.notation_p,      st.s.parse_m,
                                 st.s.notations,  st.s.reference,  st.s.capture_type,    st.s.default_,
                                 st.s.ispresent,  st.s.index_in_ref, st.s.notation_in_ref};
            if (std::all_of(std::begin(names), std::end(names),
                            [&](PyObject* n) { return lookup_is(type, singlet, n); }))
                kind = plain_kind::singlet;
        } else if (PyType_IsSubtype(type, singlets) && singlets_intact()) {
            PyObject* names[] = {st.s.collection, st.s.auto_help, st.s.help_notations,
                                 st.s.parse_m,    st.s.object_m,  st.s.name};
            if (std::all_of(std::begin(names), std::end(names),
                            [&](PyObject* n) { return lookup_is(type, singlets, n); }))
                kind = plain_kind::singlets;
        }
    }
    cache.types.emplace_back(type, kind);
    return kind;
}

bool own_operation(module_state& st, PyObject* o, plain_kind kind, PyObject* name, kind_cache& cache) {
    if (plain_kind_of(st, o, cache) != kind) return false;
    // A plain subclass overrides none of what the parse reads; `name` may be
    // something else.
    auto* base = reinterpret_cast<PyTypeObject*>(kind == plain_kind::singlet ? st.singlet : st.singlets);
    if (Py_TYPE(o) != base && !lookup_is(Py_TYPE(o), base, name)) return false;
    if (!instance_dict(o)) return true;
    ref d = plain_dict(o);
    return d && !plain_get(d.get(), name);
}

bool class_is_type(module_state& st, PyObject* o) {
    // isinstance() consults `__class__`; object's own descriptor just gives
    // the type.
    PyTypeObject* type = Py_TYPE(o);
    return type->tp_getattro == PyObject_GenericGetAttr &&
           _PyType_Lookup(type, st.s.dunder_class) == st.object_class_descriptor;
}

bool plainly_foreign(module_state& st, PyObject* o) {
    if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(st.singlet)) ||
        PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(st.singlets)))
        return false;
    return class_is_type(st, o);
}

Py_hash_t str_set::hash_of(PyObject* s) {
    // An exact str: its cached hash, or computed without running code.
    Py_hash_t h = reinterpret_cast<PyASCIIObject*>(s)->hash;
    if (h != -1) return h;
    h = PyObject_Hash(s);
    if (h == -1) throw_error();
    return h;
}

void str_set::grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{nullptr, 0});
    held_.reserve(slots_.size() / 2);
    const size_t mask = slots_.size() - 1;
    for (const slot& e : old) {
        if (!e.s) continue;
        size_t i = size_t(e.hash) & mask;
        while (slots_[i].s) i = (i + 1) & mask;
        slots_[i] = e;
    }
}

void str_set::add(PyObject* s) {
    if ((held_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    const Py_hash_t h = hash_of(s);
    size_t i = size_t(h) & mask;
    for (; slots_[i].s; i = (i + 1) & mask)
        if (slots_[i].s == s || (slots_[i].hash == h && exact_str_equal(slots_[i].s, s))) return;
    slots_[i] = slot{s, h};
    held_.push_back(ref::borrow(s));
}

bool str_set::contains(PyObject* s) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    const Py_hash_t h = hash_of(s);
    for (size_t i = size_t(h) & mask; slots_[i].s; i = (i + 1) & mask)
        if (slots_[i].s == s || (slots_[i].hash == h && exact_str_equal(slots_[i].s, s))) return true;
    return false;
}

bool search_index::collect(PyObject* obj) {
    const plain_kind kind = plain_kind_of(st_, obj, kinds_);
    if (kind == plain_kind::none) return plainly_foreign(st_, obj);
    ref d = plain_dict(obj);
    if (!d) return false;
    if (kind == plain_kind::singlet) {
        ref present = plain_get(d.get(), st_.s.ispresent);
        if (!present || !PyBool_Check(present.get())) return false;
        if (present.get() == Py_False) {
            if (keep_seen_) seen_.push_back({ref::borrow(obj), d, present, {}, false});
            return true;
        }
        ref notations = plain_get(d.get(), st_.s.notations);
        if (!notations || !PyTuple_CheckExact(notations.get())) return false;
        for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(notations.get()); i < n; ++i) {
            PyObject* notation = PyTuple_GET_ITEM(notations.get(), i);
            if (!PyUnicode_CheckExact(notation)) return false;
            notations_.add(notation);
        }
        ref index = plain_get(d.get(), st_.s.index_in_ref);
        Py_ssize_t position = -1;
        if (index) {
            if (!PyLong_CheckExact(index.get())) return false;
            position = PyLong_AsSsize_t(index.get());
            if (position == -1 && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
        }
        positions_.push_back(position);
        if (keep_seen_) seen_.push_back({ref::borrow(obj), d, present, index, true});
        return true;
    }
    ref collection = plain_get(d.get(), st_.s.collection);
    if (!collection || !PyDict_CheckExact(collection.get())) return false;
    ref members = collection_members(st_, obj);
    const recursion_guard guard(recursion_guard::quiet);
    if (!guard) return false;
    bool ok = true;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(members.get()); ok && i < n; ++i) {
        poll_signals(i);
        ok = collect(PyTuple_GET_ITEM(members.get(), i));
    }
    return ok;
}

bool search_index::plain() {
    if (state_ == built) return true;
    if (state_ == general) return false;
    notations_.clear();
    positions_.clear();
    positions_.reserve(64);
    seen_.clear();
    if (keep_seen_) seen_.reserve(64);
    cursor_ = 0;
    bool ok = true;
    for (Py_ssize_t i = 0, n = size(); ok && i < n; ++i) ok = collect(PyTuple_GET_ITEM(objects_.get(), i));
    if (!ok) {
        notations_.clear();
        positions_.clear();
        seen_.clear();
        state_ = general;
        return false;
    }
    std::sort(positions_.begin(), positions_.end());
    state_ = built;
    return true;
}

const search_index::seen_argument* search_index::seen(PyObject* member) {
    // Only from an index built already: building one for this alone would
    // make a parse of one argument read the whole tree.
    if (state_ != built) return nullptr;
    for (size_t i = cursor_, end = std::min(seen_.size(), cursor_ + 2); i < end; ++i) {
        if (seen_[i].member.get() == member) {
            cursor_ = i + 1;
            return &seen_[i];
        }
    }
    return nullptr;
}

bool search_index::value_in(PyObject* value) {
    if (PyUnicode_CheckExact(value) && plain()) return notations_.contains(value);
    const bool found = value_search(st_, objects_.get(), value);
    python_ran();
    return found;
}

ref search_index::first_after(PyObject* index_to_check) {
    if (PyLong_CheckExact(index_to_check) && plain()) {
        const Py_ssize_t from = PyLong_AsSsize_t(index_to_check);
        if (!(from == -1 && PyErr_Occurred())) {
            auto after = std::upper_bound(positions_.begin(), positions_.end(), from);
            if (after == positions_.end()) return {};
            return ref::steal(PyLong_FromSsize_t(*after));
        }
        PyErr_Clear();
    }
    ref found = index_search(st_, objects_.get(), index_to_check);
    python_ran();
    const Py_ssize_t n = PyTuple_GET_SIZE(found.get());
    if (n == 0) return {};
    // The smallest item, as the host's min() picks it.
    ref best = ref::borrow(PyTuple_GET_ITEM(found.get(), 0));
    for (Py_ssize_t i = 1; i < n; ++i) {
        ref item = ref::borrow(PyTuple_GET_ITEM(found.get(), i));
        if (check_int(PyObject_RichCompareBool(item.get(), best.get(), Py_LT))) best = item;
    }
    return best;
}

ref value_in_reference(module_state& st, call_args a) { return py_bool(value_search(st, a.varargs, a[0])); }

ref indices_of_reference(module_state& st, call_args a) { return index_search(st, a.varargs, a[0]); }

}  // namespace tamsel::argument
