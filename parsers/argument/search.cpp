// Reference search: whether a token is a notation of a present argument among
// the reference objects, and where present arguments stand after a position.
// Groups among the reference objects count with all their members.
#include "argument/search.hpp"

#include "argument/singlet.hpp"
#include "reading/walk.hpp"

#include <algorithm>

namespace tamsel::argument {

using reading::context;
using reading::kind;

namespace {

// Bounds the descent through nested groups (a group can be put into its own
// collection).
constexpr const char* nested_groups = " while searching nested groups";

// Whether the class's static method `name` is still ours, so computing it
// here is calling it.
bool own_search(context& ctx, PyObject* name) { return ctx.own_class_entry(ctx.st.singlet, name); }

// singlet.<name>(*objects, <keyword>=value) through the host.
ref call_search(context& ctx, PyObject* name, PyObject* objects, PyObject* keyword, PyObject* value) {
    ref method = ctx.attr(ctx.st.singlet, name);
    const Py_ssize_t n = PyTuple_GET_SIZE(objects);
    // The objects go in positionally and value takes the slot after them; the call passes n
    // positional arguments, and the single name in kwnames pairs with that final slot.
    std::vector<PyObject*> args(size_t(n) + 1);
    for (Py_ssize_t i = 0; i < n; ++i) args[size_t(i)] = PyTuple_GET_ITEM(objects, i);
    args[size_t(n)] = value;
    ref kwnames = ref::steal(PyTuple_Pack(1, keyword));
    // Holds the tuple for the whole call, so the items borrowed into args stay alive even if the
    // caller lets go of the tuple meanwhile.
    ref keep = ref::borrow(objects);
    return ctx.call(method.get(), args.data(), size_t(n), kwnames.get());
}

// `(*group.collection.values(),)`
ref members_of(context& ctx, PyObject* group) {
    // The members are copied into a snapshot first, so code run during the search that edits the
    // collection does not disturb the walk.
    ref collection = ctx.read(group, kind::singlets, ctx.st.s.collection);
    return reading::values_snapshot(ctx, collection.get());
}

// Walks the objects in order and stops at the first hit. A hit is a present argument whose
// notations contain value, or a group whose members contain it, searched through
// value_in_reference and so through any replacement or the index. Absent arguments and items of
// other kinds are passed over.
bool value_search(context& ctx, PyObject* objects, PyObject* value) {
    module_state& st = ctx.st;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(objects); i < n; ++i) {
        ctx.step();
        PyObject* item = PyTuple_GET_ITEM(objects, i);
        if (ctx.is_argument(item)) {
            ref present = ctx.present(item);
            if (!ctx.truth(present.get())) continue;
            ref notations = ctx.read(item, kind::singlet, st.s.notations);
            if (ctx.contains(notations.get(), value)) return true;
        } else if (ctx.is_group(item)) {
            ref members = members_of(ctx, item);
            // The guard spans only the nested search, so each level of group nesting takes one
            // unit of depth, and a group held in its own collection cannot recurse without bound.
            const recursion_guard guard(nested_groups);
            if (value_in_reference(ctx, members.get(), value)) return true;
        }
    }
    return false;
}

// Positions of a direct argument are appended as read, duplicates included; those from a group are
// added only when not already in out. With a at 3 and a group holding b at 3 and c at 5, an
// index_to_check of 1 gives (3, 5).
ref index_search(context& ctx, PyObject* objects, PyObject* index_to_check) {
    ref out = ref::steal(PyList_New(0));
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(objects); i < n; ++i) {
        ctx.step();
        PyObject* item = PyTuple_GET_ITEM(objects, i);
        if (ctx.is_argument(item)) {
            ref present = ctx.present(item);
            if (!ctx.truth(present.get())) continue;
            ref index = ctx.index(item);
            if (!ctx.compare(index.get(), index_to_check, Py_GT)) continue;
            // The position is read a second time for the value kept, so any code behind the read
            // runs twice: once for the comparison and once for the append.
            ref again = ctx.index(item);
            check_int(PyList_Append(out.get(), again.get()));
        } else if (ctx.is_group(item)) {
            ref members = members_of(ctx, item);
            ref found;
            {
                const recursion_guard guard(nested_groups);
                found = indices_of_reference(ctx, members.get(), index_to_check);
            }
            ref it = ctx.iter(found.get());
            while (ref index = ctx.next(it.get()))
                if (!ctx.contains(out.get(), index.get())) check_int(PyList_Append(out.get(), index.get()));
        }
    }
    return ref::steal(PyList_AsTuple(out.get()));
}

}  // namespace

bool value_in_reference(context& ctx, PyObject* objects, PyObject* value) {
    if (!own_search(ctx, ctx.st.s.value_in_reference_m)) {
        ref found = call_search(ctx, ctx.st.s.value_in_reference_m, objects, ctx.st.s.value, value);
        return ctx.truth(found.get());
    }
    // The index answers 1 or 0 when it can; only its -1 leads to the walk.
    const int known = ctx.learnt<search_index>().value_in(objects, value);
    if (known >= 0) return known == 1;
    return value_search(ctx, objects, value);
}

ref indices_of_reference(context& ctx, PyObject* objects, PyObject* index_to_check) {
    if (!own_search(ctx, ctx.st.s.indices_of_reference_m))
        return call_search(ctx, ctx.st.s.indices_of_reference_m, objects, ctx.st.s.index_to_check, index_to_check);
    return index_search(ctx, objects, index_to_check);
}

// These entry points run the walk directly, with neither the replacement check nor the index;
// a.varargs holds the objects and a[0] the keyword value.
ref value_in_reference(module_state& st, call_args a) {
    context ctx(st);
    return py_bool(value_search(ctx, a.varargs, a[0]));
}

ref indices_of_reference(module_state& st, call_args a) {
    context ctx(st);
    return index_search(ctx, a.varargs, a[0]);
}

// ---- the index

void search_index::forget() noexcept {
    ctx_.retire(std::move(objects_));
    // Going back to unbuilt makes the next query walk the tree again, even for the same tuple.
    state_ = unbuilt;
    notations_.clear();
    positions_.clear();
}

// Returns false when anything in the object would run code or has an unexpected shape; the caller
// then drops the whole index.
bool search_index::collect(PyObject* obj, Py_ssize_t& count) {
    module_state& st = ctx_.st;
    ++count;
    const kind k = ctx_.kind_of(obj);
    // Skipped by the searches only when finding out runs no code.
    if (k == kind::none) return ctx_.plainly_argument(obj) == 0 && ctx_.plainly_group(obj) == 0;
    ref d = reading::plain_dict(obj);
    if (!d) return false;
    if (k == kind::singlet) {
        ref present = reading::plain_get(d.get(), st.s.ispresent);
        // ispresent must be an exact bool so that its truth runs no code; False adds nothing, just
        // as the walk skips absent arguments.
        if (!present || !PyBool_Check(present.get())) return false;
        if (present.get() == Py_False) return true;
        ref notations = reading::plain_get(d.get(), st.s.notations);
        if (!notations || (!PyTuple_CheckExact(notations.get()) && !PyList_CheckExact(notations.get())))
            return false;
        for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(notations.get()); i < n; ++i) {
            PyObject* notation = PySequence_Fast_ITEMS(notations.get())[i];
            if (!PyUnicode_CheckExact(notation)) return false;
            notations_.add(notation);
        }
        ref index = reading::plain_get(d.get(), st.s.index_in_ref);
        Py_ssize_t position = -1;
        // A present argument without index_in_ref is stored at -1, so first_after returns it only
        // for an index below -1.
        if (index && !reading::small_int(index.get(), &position)) return false;
        positions_.push_back(position);
        return true;
    }
    ref collection = reading::plain_get(d.get(), st.s.collection);
    if (!collection || !PyDict_CheckExact(collection.get())) return false;
    const recursion_guard guard(recursion_guard::quiet);
    // When the quiet guard refuses more depth, the index gives up and the general search answers
    // instead.
    if (!guard) return false;
    PyObject *key = nullptr, *member = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(collection.get(), &pos, &key, &member))
        if (!collect(member, count)) return false;
    return true;
}

bool search_index::built(PyObject* objects) {
    // The index is kept per tuple identity: the same tuple gets the earlier verdict, usable or
    // not, without a new walk.
    if (state_ != unbuilt && objects_.get() == objects) return state_ == usable;
    forget();
    objects_ = ref::borrow(objects);
    Py_ssize_t count = 0;
    bool ok = true;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(objects); ok && i < n; ++i)
        ok = collect(PyTuple_GET_ITEM(objects, i), count);
    ctx_.rebuilt(count);
    // Partial results are discarded and unusable is remembered, so repeated queries on the same
    // tuple go straight to the general search.
    if (!ok) {
        notations_.clear();
        positions_.clear();
        state_ = unusable;
        return false;
    }
    std::sort(positions_.begin(), positions_.end());
    state_ = usable;
    return true;
}

int search_index::value_in(PyObject* objects, PyObject* value) {
    // A value that is no exact str could compare equal through its own code, so only the general
    // search may answer it.
    if (!PyUnicode_CheckExact(value) || !built(objects)) return -1;
    return notations_.has(value) ? 1 : 0;
}

bool search_index::first_after(PyObject* objects, PyObject* index, ref& out) {
    Py_ssize_t from = 0;
    if (!reading::small_int(index, &from) || !built(objects)) return false;
    // upper_bound finds the first position strictly greater than from. With positions [-1, 2, 5],
    // index 2 gives 5 and index 5 gives an empty out.
    auto after = std::upper_bound(positions_.begin(), positions_.end(), from);
    out = after == positions_.end() ? ref{} : ref::steal(PyLong_FromSsize_t(*after));
    return true;
}

// ---- str_set

Py_hash_t str_set::hash_of(PyObject* s) {
    return reading::exact_str_hash(s);
}

void str_set::grow() {
    std::vector<slot> old = std::move(slots_);
    // Capacity starts at 64 and doubles, so it stays a power of two and mask can replace a modulo.
    // Old entries are reinserted by their stored hash with linear probing.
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
    // Keeps the table at most half full: with 64 slots, adding a 33rd member gives 66 > 64, so the
    // table grows first. The free slots left over are what end the probe loops in add and has.
    if ((held_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    const Py_hash_t h = hash_of(s);
    size_t i = size_t(h) & mask;
    for (; slots_[i].s; i = (i + 1) & mask)
        if (slots_[i].s == s || (slots_[i].hash == h && reading::exact_str_equal(slots_[i].s, s))) return;
    slots_[i] = slot{s, h};
    // held_ owns a reference to each stored str, which keeps the pointers in slots valid until
    // clear.
    held_.push_back(ref::borrow(s));
}

bool str_set::has(PyObject* s) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    const Py_hash_t h = hash_of(s);
    for (size_t i = size_t(h) & mask; slots_[i].s; i = (i + 1) & mask)
        if (slots_[i].s == s || (slots_[i].hash == h && reading::exact_str_equal(slots_[i].s, s))) return true;
    return false;
}

}  // namespace tamsel::argument
