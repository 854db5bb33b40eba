// The reads and the doors of the context. This folder is the only place of
// the reading and computing code where calls that can run Python code are
// made (scripts/check_doors.py).
#include "reading/context.hpp"

#include <cstdint>
#include <iterator>

namespace tamsel::reading {

namespace {

// Freeing these runs no code, so they need not be kept.
bool inert(PyObject* o) {
    // Wider than keep's own test, which lets floats and None through to hold; hold then stops at
    // this check, so those are never pushed either.
    return o == Py_None || PyUnicode_CheckExact(o) || PyLong_CheckExact(o) || PyBool_Check(o) ||
           PyFloat_CheckExact(o);
}

// The iterators of exact lists and tuples: one step reads the next slot of the container and calls
// nothing.
bool exact_iterator(PyObject* it) {
    return Py_IS_TYPE(it, &PyListIter_Type) || Py_IS_TYPE(it, &PyTupleIter_Type);
}

// `isinstance(o, cls)` answered from the type alone: nothing consulted that
// could run code.
int plain_isinstance(module_state& st, PyObject* o, PyObject* cls) {
    // The exact type matches: 1 with nothing else consulted.
    if (Py_IS_TYPE(o, reinterpret_cast<PyTypeObject*>(cls))) return 1;
    // A class whose metaclass is not exactly `type` may define __instancecheck__, so only the
    // host's test (a door) can answer.
    if (!PyType_CheckExact(cls)) return -1;
    // Walks the real type's MRO; no user code is involved.
    if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(cls))) return 1;
    PyTypeObject* type = Py_TYPE(o);
    // The host's isinstance also tries `o.__class__`; when attribute lookup is the generic one and
    // `__class__` resolves to object's own descriptor, that yields the real type again, so 0 is
    // final. Otherwise `__class__` might be a property, and -1 sends the caller to a door.
    if (type->tp_getattro == PyObject_GenericGetAttr &&
        _PyType_Lookup(type, st.s.dunder_class) == st.object_class_descriptor)
        return 0;
    return -1;
}

// Whether the generic attribute assignment of `name` on an instance of
// `type` writes its instance dict: no data descriptor in the class.
bool stored_in_dict(PyTypeObject* type, PyObject* name) {
    // A custom __setattr__ or a name that is not an exact str could run code on assignment, so the
    // fast path is refused.
    if (type->tp_setattro != PyObject_GenericSetAttr || !PyUnicode_CheckExact(name)) return false;
    PyObject* entry = _PyType_Lookup(type, name);
    // An entry without tp_descr_set (a method, a plain class value) does not intercept assignment;
    // a property or slot member does, and then the dict is not where the value goes.
    return !entry || !Py_TYPE(entry)->tp_descr_set;
}

}  // namespace

void context::hold(PyObject* p) {
    if (inert(p)) return;
    // Takes a new reference, so the object outlives anything that drops its other references until
    // the next door.
    held_.push_back(ref::borrow(p));
    // Held until the context ends, so the address is not reused meanwhile.
    recent_[recent_at(p)] = p;
}

// Retired references go into held_, so they are dropped at the end of the next door or when the
// context is destroyed, never inside forget itself.
void context::retire(ref&& o) noexcept {
    if (!o) return;
    // push_back may fail to grow; as this is noexcept, the reference is then released unfreed
    // instead of dropped.
    try {
        held_.push_back(std::move(o));
    } catch (...) {
        (void)o.release();  // out of memory: leaked rather than freed here
    }
}

void context::passed() noexcept {
    // Cleared first: the objects dropped below may be freed and their addresses reused, and a
    // stale entry would make keep skip a new object.
    for (PyObject*& recent : recent_) recent = nullptr;
    if (!held_.empty()) {
        std::vector<ref> dropping;
        // The vector is detached before any reference drops, so held_ is a valid empty vector if
        // __del__ code run by the drops leads to more pushes.
        dropping.swap(held_);
        dropping.clear();
        // Takes the old buffer back only if nothing was pushed meanwhile; otherwise the new
        // entries stay and the old buffer goes.
        if (held_.empty()) held_.swap(dropping);  // its capacity, for the next ones
    }
    // Runs after the drops, so references the memos retire while forgetting land in the fresh
    // held_ and wait for the next door.
    forget();
}

void context::forget() noexcept {
    // Any epoch a memo remembered no longer matches, so it can tell its contents are gone.
    ++epoch_;
    verdicts_.clear();
    forget_records();
    entries_.clear();
    // Emptied in place, not destroyed: a T& obtained from learnt<T>() stays valid across doors.
    for (const auto& m : memos_) m.p->forget();
}

bool context::own(PyObject* o, kind k, PyObject* name) {
    if (kind_of(o) != k) return false;
    auto* base = reinterpret_cast<PyTypeObject*>(k == kind::singlet ? st.singlet : st.singlets);
    // A plain subclass overrides none of what we read; `name` may be
    // something else.
    if (Py_TYPE(o) != base && _PyType_Lookup(Py_TYPE(o), name) != _PyType_Lookup(base, name)) return false;
    // Without an instance dict nothing can shadow the class entry.
    if (!instance_dict(o)) return true;
    ref shadow;
    // The record must be plain and hold no value under `name`; a shadowing instance value or a
    // non-plain record means false.
    return plain_field(o, k, name, shadow) && !shadow;
}

context::record_slot& context::find_slot(PyObject* o, kind k) {
    // Least-recently-used choice among the four slots; a slot never used has `used` 0 and is taken
    // before any used one.
    record_slot* oldest = &slots_[0];
    for (record_slot& s : slots_) {
        if (s.of == o && s.as == k) {
            // A hit only refreshes its age; its remembered dict and fields stay.
            s.used = ++clock_;
            last_ = &s;
            return s;
        }
        if (s.used < oldest->used) oldest = &s;
    }
    record_slot& s = *oldest;
    last_ = &s;
    s.used = ++clock_;
    s.fields_size = 0;
    // The object and its dict are kept so the borrowed s.of and s.dict stay valid and their
    // addresses unique until the next door, where forget_records empties every slot.
    keep(ref::borrow(o));
    // A kind mismatch stores a null dict, so the slot remembers "not plain" and later asks fail at
    // once.
    ref d = kind_of(o) == k ? plain_dict(o) : ref{};
    keep(ref::borrow(d.get()));
    s.of = o;
    s.as = k;
    s.dict = d.get();
    s.known = 0;
    return s;
}

bool context::read_field(record_slot& s, PyObject* name, unsigned char id, ref& out) {
    // A field with an id is remembered in values[] under its bit, even when missing (null value),
    // so the next read of it skips the dict.
    if (id != field_table::none) {
        // Kept: a door may yet drop it from the record while the caller
        // holds it, and the pointer remembered must stay valid.
        out = keep(plain_get(s.dict, name));
        s.values[id] = out.get();
        s.known |= uint32_t{1} << id;
        return true;
    }
    // Other names are matched by pointer among at most four remembered ones.
    for (size_t i = 0; i < s.fields_size; ++i) {
        if (s.fields[i].name == name) {
            out = ref::borrow(s.fields[i].value);
            return true;
        }
    }
    out = keep(plain_get(s.dict, name));
    // A fifth other name is not remembered; it is read from the dict again each time, still
    // without a door.
    if (s.fields_size < std::size(s.fields)) s.fields[s.fields_size++] = {name, out.get()};
    return true;
}

bool context::own_class_entry(PyObject* cls, PyObject* name) {
    // A linear scan: entries_ stays short as forget empties it at every door.
    for (const entry_verdict& e : entries_)
        if (e.cls == cls && e.name == name) return e.own;
    const bool own = reading::own_class_entry(st, cls, name);
    entries_.push_back({cls, name, own});
    return own;
}

// ---- reads

int context::plainly_argument(PyObject* o) { return plain_isinstance(st, o, st.singlet); }
// Never a door, so memos can call these while rebuilding without losing what they have just
// learnt.
int context::plainly_group(PyObject* o) { return plain_isinstance(st, o, st.singlets); }

bool context::is_argument(PyObject* o) {
    const int plain = plain_isinstance(st, o, st.singlet);
    // Only -1 from plain_isinstance falls back to is_instance, which is a door.
    return plain >= 0 ? plain == 1 : is_instance(o, st.singlet);
}

bool context::is_group(PyObject* o) {
    const int plain = plain_isinstance(st, o, st.singlets);
    return plain >= 0 ? plain == 1 : is_instance(o, st.singlets);
}

// ---- doors
//
// Each forgets after the call, whether it succeeded or raised: the code it
// ran may have changed anything either way.

namespace {

// Runs the given forget from its destructor, so it happens on a normal return and while an
// exception propagates alike; it can be neither copied nor moved, so it runs exactly once.
struct forget_after {
    forget_after(context& ctx, void (context::*forget)() noexcept) : ctx(ctx), forget(forget) {}
    forget_after(const forget_after&) = delete;
    forget_after& operator=(const forget_after&) = delete;
    forget_after(forget_after&&) = delete;
    forget_after& operator=(forget_after&&) = delete;
    ~forget_after() { (ctx.*forget)(); }
    context& ctx;
    void (context::*forget)() noexcept;
};

}  // namespace

// Declared before the call, so its destructor runs after the return value is built; the reference
// keep added is dropped with the rest while the returned ref still holds the result.
#define TAMSEL_DOOR const forget_after door_{*this, &context::passed}

ref context::attr(PyObject* o, PyObject* name) {
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_GetAttr(o, name)));
}

ref context::optional_attr(PyObject* o, PyObject* name) {
    TAMSEL_DOOR;
    PyObject* result = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    // Both calls return 0 and leave `result` null when the attribute is missing, without raising;
    // only other errors come back as -1.
    if (PyObject_GetOptionalAttr(o, name, &result) < 0) throw_error();
#else
    if (_PyObject_LookupAttr(o, name, &result) < 0) throw_error();
#endif
    return keep(ref::steal_or_null(result));
}

void context::set_attr(PyObject* o, PyObject* name, PyObject* value) {
    // For our kinds, a dict-stored attribute is written straight into the instance dict, with no
    // door.
    if (kind_of(o) != kind::none && stored_in_dict(Py_TYPE(o), name)) {
        if (ref d = plain_dict(o)) {
            // The value replaced is kept: freeing it could run its __del__.
            keep(plain_get(d.get(), name));
            // Only the remembered records are emptied, since one of their fields has just changed.
            forget_records();
            check_int(PyDict_SetItem(d.get(), name, value));
            return;
        }
    }
    TAMSEL_DOOR;
    check_int(PyObject_SetAttr(o, name, value));
}

void context::del_attr(PyObject* o, PyObject* name) {
    if (kind_of(o) != kind::none && stored_in_dict(Py_TYPE(o), name)) {
        if (ref d = plain_dict(o)) {
            // Only a value actually present is deleted directly; a missing one goes through the
            // door, where PyObject_DelAttr raises.
            if (ref old = plain_get(d.get(), name)) {
                keep(std::move(old));
                forget_records();
                check_int(PyDict_DelItem(d.get(), name));
                return;
            }
        }
    }
    TAMSEL_DOOR;
    check_int(PyObject_DelAttr(o, name));
}

bool context::truth(PyObject* o) {
    // Exact identity with True; bools need no call.
    if (PyBool_Check(o)) return o == Py_True;
    // When plain_truth says the truth test runs no code, the same call is made without a door.
    if (plain_truth(o)) return check_int(PyObject_IsTrue(o)) != 0;
    TAMSEL_DOOR;
    return check_int(PyObject_IsTrue(o)) != 0;
}

namespace {

// None against None or an exact str: both sides decline, and the host
// compares identities, running nothing.
bool none_and_str(PyObject* a, PyObject* b) {
    // For a str against None, both sides answer NotImplemented and == and != fall back to
    // identity, so comparing pointers gives the same result.
    return (a == Py_None && (b == Py_None || PyUnicode_CheckExact(b))) ||
           (b == Py_None && PyUnicode_CheckExact(a));
}

}  // namespace

bool context::equal(PyObject* a, PyObject* b) {
    // Content comparison of two exact strs, with no door.
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return exact_str_equal(a, b);
    if (none_and_str(a, b)) return a == b;
    return compare(a, b, Py_EQ);
}

bool context::not_equal(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return !exact_str_equal(a, b);
    if (none_and_str(a, b)) return a != b;
    return compare(a, b, Py_NE);
}

bool context::compare(PyObject* a, PyObject* b, int op) {
    // Two exact ints compare without running code.
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) return check_int(PyObject_RichCompareBool(a, b, op)) != 0;
    TAMSEL_DOOR;
    // The result may be any object, and its truth test may run __bool__, so both steps stay inside
    // the door.
    ref result = keep(ref::steal(PyObject_RichCompare(a, b, op)));
    return check_int(PyObject_IsTrue(result.get())) != 0;
}

bool context::contains(PyObject* container, PyObject* item) {
    // Exact strs among exact strs, or exact ints among exact ints, compare
    // without running code.
    const bool str = PyUnicode_CheckExact(item);
    // An exact str or int looked up in an exact list or tuple can be answered directly while every
    // item has the same exact type.
    if ((str || PyLong_CheckExact(item)) && (PyList_CheckExact(container) || PyTuple_CheckExact(container))) {
        PyTypeObject* type = Py_TYPE(item);
        bool same_kind = true;
        for (Py_ssize_t i = 0; same_kind && i < PySequence_Fast_GET_SIZE(container); ++i) {
            PyObject* x = PySequence_Fast_ITEMS(container)[i];
            // An item of another type could run its own __eq__, so the scan stops and the door
            // below decides.
            if (!Py_IS_TYPE(x, type)) same_kind = false;
            else if (str ? exact_str_equal(x, item) : check_int(PyObject_RichCompareBool(x, item, Py_EQ)) == 1)
                return true;
        }
        // Every item was the same exact type and none matched, so the host's answer would also be
        // false.
        if (same_kind) return false;
    }
    TAMSEL_DOOR;
    return check_int(PySequence_Contains(container, item)) != 0;
}

bool context::is_instance(PyObject* o, PyObject* cls) {
    const int plain = plain_isinstance(st, o, cls);
    if (plain >= 0) return plain == 1;
    TAMSEL_DOOR;
    return check_int(PyObject_IsInstance(o, cls)) != 0;
}

bool context::is_iterable(PyObject* o) {
    // The exact built-ins are all Iterable; any other type goes through the ABC's
    // __instancecheck__ and hooks, which can run code.
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o) || PyUnicode_CheckExact(o) || PyDict_CheckExact(o))
        return true;
    TAMSEL_DOOR;
    // Holds its own reference for the call, so the class outlives anything the call does to the
    // state.
    ref iterable = ref::borrow(st.typing_iterable);
    return check_int(PyObject_IsInstance(o, iterable.get())) != 0;
}

ref context::call(PyObject* callable, PyObject* const* args, size_t nargs, PyObject* kwnames) {
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_Vectorcall(callable, args, nargs, kwnames)));
}

ref context::call_method(PyObject* name, PyObject* const* args, size_t nargs, PyObject* kwnames) {
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_VectorcallMethod(name, args, nargs, kwnames)));
}

ref context::iter(PyObject* o) {
    // Not kept and not a door: creating an iterator of an exact list or tuple runs no code.
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) return ref::steal(PyObject_GetIter(o));
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_GetIter(o)));
}

ref context::next(PyObject* it) {
    if (exact_iterator(it)) {
        ref item = ref::steal_or_null(PyIter_Next(it));
        // PyIter_Next gives null both at the end and on error; only a pending error is thrown, and
        // the end gives an empty ref.
        if (!item && PyErr_Occurred()) throw_error();
        // The item itself may be any object, so it is kept even without a door.
        return keep(std::move(item));
    }
    TAMSEL_DOOR;
    ref item = ref::steal_or_null(PyIter_Next(it));
    if (!item && PyErr_Occurred()) throw_error();
    return keep(std::move(item));
}

ref context::fresh(ref made) {
    PyObject* p = made.get();
    if (p && (PyTuple_CheckExact(p) || PyList_CheckExact(p))) {
        // (1, "a", None) is returned unkept, while (1, obj) with a non-inert obj is kept, as
        // freeing it could run obj's __del__.
        for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(p); i < n; ++i)
            if (!inert(PySequence_Fast_ITEMS(p)[i])) return keep(std::move(made));
        return made;
    }
    return keep(std::move(made));
}

ref context::tuple_of(PyObject* o) {
    // A tuple is returned as it is, not copied.
    if (PyTuple_CheckExact(o)) return ref::borrow(o);
    if (PyList_CheckExact(o)) return fresh(ref::steal(PyList_AsTuple(o)));
    // A str becomes a tuple of one-character strs, all inert, so fresh does not keep it.
    if (PyUnicode_CheckExact(o)) return fresh(ref::steal(PySequence_Tuple(o)));
    TAMSEL_DOOR;
    return keep(ref::steal(PySequence_Tuple(o)));
}

Py_ssize_t context::size(PyObject* o) {
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o) || PyUnicode_CheckExact(o) || PyDict_CheckExact(o))
        return check_size(PyObject_Size(o));
    TAMSEL_DOOR;
    return check_size(PyObject_Size(o));
}

ref context::item(PyObject* o, PyObject* key) {
    if ((PyList_CheckExact(o) || PyTuple_CheckExact(o)) && PyLong_CheckExact(key))
        return keep(ref::steal(PyObject_GetItem(o, key)));
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_GetItem(o, key)));
}

ref context::optional_item(PyObject* o, PyObject* key) {
    auto get = [&] {
        ref v = ref::steal_or_null(PyObject_GetItem(o, key));
        if (!v) {
            // Only an IndexError means missing: [1, 2][5] gives empty, while a KeyError or any
            // other error is thrown.
            if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw_error();
            PyErr_Clear();
        }
        return keep(std::move(v));
    };
    if ((PyList_CheckExact(o) || PyTuple_CheckExact(o)) && PyLong_CheckExact(key)) return get();
    TAMSEL_DOOR;
    return get();
}

void context::set_item(PyObject* o, PyObject* key, PyObject* value) {
    // With every key an exact str, hashing and comparing keys runs no code.
    if (PyDict_CheckExact(o) && PyUnicode_CheckExact(key) && str_keys(o)) {
        // Only exact strs to compare with; a value replaced is kept.
        keep(plain_get(o, key));
        check_int(PyDict_SetItem(o, key, value));
        return;
    }
    TAMSEL_DOOR;
    check_int(PyObject_SetItem(o, key, value));
}

void context::store(PyObject* own_dict, PyObject* key, PyObject* value, bool& str_keys) {
    // Once a key that is not an exact str is stored, the caller's flag stays false, and every
    // later store on that dict goes through the door.
    if (str_keys && PyUnicode_CheckExact(key)) {
        // Only exact strs to compare with: no code runs, but a value replaced
        // is kept, as freeing it could.
        keep(plain_get(own_dict, key));
        check_int(PyDict_SetItem(own_dict, key, value));
        return;
    }
    str_keys = false;
    TAMSEL_DOOR;
    check_int(PyDict_SetItem(own_dict, key, value));
}

void context::del_item(PyObject* o, PyObject* key) {
    TAMSEL_DOOR;
    check_int(PyObject_DelItem(o, key));
}

ref context::slice(PyObject* o, PyObject* start, PyObject* end) {
    // A bound may be absent, None or an exact int; anything else could run __index__.
    auto bound = [](PyObject* b) { return !b || b == Py_None || PyLong_CheckExact(b); };
    if ((PyList_CheckExact(o) || PyTuple_CheckExact(o)) && bound(start) && bound(end)) {
        ref bounds = ref::steal(PySlice_New(start, end, nullptr));
        return fresh(ref::steal(PyObject_GetItem(o, bounds.get())));
    }
    TAMSEL_DOOR;
    ref bounds = ref::steal(PySlice_New(start, end, nullptr));
    return keep(ref::steal(PyObject_GetItem(o, bounds.get())));
}

ref context::add(PyObject* a, PyObject* b) {
    // Exact ints and exact strs add without code, and the result is inert, so it is not kept.
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) return ref::steal(PyNumber_Add(a, b));
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return ref::steal(PyUnicode_Concat(a, b));
    TAMSEL_DOOR;
    return keep(ref::steal(PyNumber_Add(a, b)));
}

ref context::inplace_add(PyObject* a, PyObject* b) {
    // Ints and strs are immutable, so `+=` on them is the same as `+`.
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) return ref::steal(PyNumber_Add(a, b));
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return ref::steal(PyUnicode_Concat(a, b));
    TAMSEL_DOOR;
    return keep(ref::steal(PyNumber_InPlaceAdd(a, b)));
}

ref context::subtract(PyObject* a, PyObject* b) {
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) return ref::steal(PyNumber_Subtract(a, b));
    TAMSEL_DOOR;
    return keep(ref::steal(PyNumber_Subtract(a, b)));
}

ref context::str(PyObject* o) {
    if (PyUnicode_CheckExact(o)) return ref::borrow(o);
    // str() of an exact int, a bool or None runs no user code.
    if (PyLong_CheckExact(o) || PyBool_Check(o) || o == Py_None) return ref::steal(PyObject_Str(o));
    TAMSEL_DOOR;
    return keep(ref::steal(PyObject_Str(o)));
}

ref context::format(PyObject* o) {
    if (PyUnicode_CheckExact(o)) return ref::borrow(o);
    TAMSEL_DOOR;
    // Format with an empty spec, through the object's __format__.
    return keep(ref::steal(PyObject_Format(o, st.s.empty)));
}

ref context::join(PyObject* separator, PyObject* seq) {
    // On an exact list or tuple the join only reads strs (or refuses).
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) return ref::steal(PyUnicode_Join(separator, seq));
    TAMSEL_DOOR;
    return keep(ref::steal(PyUnicode_Join(separator, seq)));
}

void context::print(std::initializer_list<PyObject*> items) {
    TAMSEL_DOOR;
    constexpr size_t max_items = 8;
    PyObject* args[max_items];
    // At most eight items fit the stack array; more raise SystemError before anything is printed.
    if (items.size() > max_items) {
        PyErr_SetString(PyExc_SystemError, "tamsel.parsers: too many items for one print");
        throw_error();
    }
    size_t n = 0;
    for (PyObject* item : items) args[n++] = item;
    // Looked up in the current builtins on each call, so a replaced builtins.print is the one
    // called.
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (!builtins) throw_error();
    ref print = ref::borrow(PyDict_GetItemWithError(builtins, st.s.print_));
    if (!print) {
        // A null without an error means the name is absent: NameError, as the host would raise.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'print' is not defined");
        throw_error();
    }
    keep(ref::steal(PyObject_Vectorcall(print.get(), args, n, nullptr)));
}

ref context::terminal_columns() {
    TAMSEL_DOOR;
    // Read from this module's globals, so the module must bind `shutil` before this is used.
    PyObject* globals = PyModule_GetDict(st.module);
    ref shutil = ref::borrow(PyDict_GetItemWithError(globals, st.s.shutil));
    if (!shutil) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'shutil' is not defined");
        throw_error();
    }
    ref size = keep(ref::steal(PyObject_CallMethodNoArgs(shutil.get(), st.s.get_terminal_size)));
    return keep(ref::steal(PyObject_GetAttr(size.get(), st.s.columns)));
}

void context::poll() {
    TAMSEL_DOOR;
    // PyErr_CheckSignals can run Python signal handlers, hence a door; a handler's exception is
    // thrown.
    if (PyErr_CheckSignals() < 0) throw_error();
}

#undef TAMSEL_DOOR

}  // namespace tamsel::reading
