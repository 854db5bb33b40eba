/*
 * Walks a collection's members for the reading code. An exact dict is walked in place with
 * PyDict_Next, and the walk copies the host dict iterator's errors for a change of size or keys.
 * Any other collection is walked by calling its items or values method through the context and
 * iterating the result, so that path can run code. In items mode each entry is unpacked into a
 * name and a member as a two-target assignment would unpack it. values_snapshot instead takes all
 * values at once as a tuple.
 */
#include "reading/walk.hpp"

namespace tamsel::reading {

live_walk::live_walk(context& ctx, PyObject* collection, bool values) : ctx_(ctx), values_(values) {
    if (PyDict_CheckExact(collection)) {
        dict_ = ctx.keep(ref::borrow(collection));
        // used_ keeps the starting size for the change check, and left_ counts the entries still
        // allowed.
        used_ = left_ = PyDict_GET_SIZE(collection);
        return;
    }
    PyObject* self[] = {collection};
    ref view = ctx.call_method(values ? ctx.st.s.values : ctx.st.s.items, self, 1);
    it_ = ctx.iter(view.get());
}

bool live_walk::next(ref& name, ref& member) {
    if (dict_) {
        PyObject* d = dict_.get();
        // A negative used_ marks a walk that has ended or failed, so later calls return false.
        if (used_ < 0) return false;
        if (PyDict_GET_SIZE(d) != used_) {
            used_ = -1;
            PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
            throw_error();
        }
        PyObject *key = nullptr, *value = nullptr;
        if (!PyDict_Next(d, &pos_, &key, &value)) {
            used_ = -1;
            return false;
        }
        // The size is unchanged but more entries have come than there were at the start. For
        // example, delete one key and add another in a two-entry dict, and a third entry can
        // appear, finding left_ at 0.
        if (left_ == 0) {
            used_ = -1;
            PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
            throw_error();
        }
        --left_;
        // In values mode `name` is left untouched.
        if (!values_) name = ctx_.keep(ref::borrow(key));
        member = ctx_.keep(ref::borrow(value));
        return true;
    }
    ref entry = ctx_.next(it_.get());
    if (!entry) return false;
    if (values_) {
        member = std::move(entry);
        return true;
    }
    // name, member = entry
    if (PyTuple_CheckExact(entry.get()) && PyTuple_GET_SIZE(entry.get()) == 2) {
        name = ctx_.keep(ref::borrow(PyTuple_GET_ITEM(entry.get(), 0)));
        member = ctx_.keep(ref::borrow(PyTuple_GET_ITEM(entry.get(), 1)));
        return true;
    }
    ref parts = ctx_.iter(entry.get());
    ref got[3];
    int n = 0;
    while (n < 3 && (got[n] = ctx_.next(parts.get()))) ++n;
    if (n != 2) {
        if (n < 2)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", n);
        else
            PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw_error();
    }
    name = std::move(got[0]);
    member = std::move(got[1]);
    return true;
}

ref values_snapshot(context& ctx, PyObject* collection) {
    if (PyDict_CheckExact(collection)) {
        // For an exact dict the values are copied at once, so later changes to the dict do not
        // affect the tuple.
        ref values = ref::steal(PyDict_Values(collection));
        return ctx.keep(ref::steal(PyList_AsTuple(values.get())));
    }
    PyObject* self[] = {collection};
    ref view = ctx.call_method(ctx.st.s.values, self, 1);
    return ctx.tuple_of(view.get());
}

}  // namespace tamsel::reading
