/*
 * Finds the first argument or group registered under a name in a group tree. find_object walks the
 * live collection depth first, recursing directly into nested groups whose `__object__` is ours
 * and calling the method on the others. name_index answers the same question from one dict built
 * in a single pass over plain dicts. It rebuilds that dict whenever a different root is asked
 * about, and returns empty when the tree cannot be read without running code, so the caller falls
 * back to find_object.
 */
#include "group/lookup.hpp"

#include "group/singlets.hpp"
#include "reading/walk.hpp"

namespace tamsel::group {

using reading::context;
using reading::kind;

// A member's own name is compared before anything below it, so a group named `name` wins over a
// same-named member inside it. Members that are neither arguments nor groups are skipped, and a
// falsy nested result lets the walk go on to the next member.
ref find_object(context& ctx, PyObject* group, PyObject* name) {
    module_state& st = ctx.st;
    ref collection = ctx.read(group, kind::singlets, st.s.collection);
    reading::live_walk walk(ctx, collection.get(), true);
    ref unused, member;
    while (walk.next(unused, member)) {
        ctx.step();
        PyObject* m = member.get();
        const bool argument = ctx.is_argument(m);
        if (!argument && !ctx.is_group(m)) continue;
        ref member_name = ctx.read(m, argument ? kind::singlet : kind::singlets, st.s.name);
        if (ctx.equal(member_name.get(), name)) return member;
        if (argument) continue;
        ref found;
        if (ctx.own(m, kind::singlets, st.s.object_m)) {
            const recursion_guard guard(recursion_guard::binding_call);
            found = find_object(ctx, m, name);
        } else {
            PyObject* args[] = {m, name};
            found = ctx.call_method(st.s.object_m, args, 2);
        }
        if (ctx.truth(found.get())) return found;
    }
    return py_none();
}

ref object(module_state& st, call_args a) {
    context ctx(st);
    return find_object(ctx, a[0], a[1]);
}

ref name_index::find(PyObject* root, PyObject* name) {
    if (!PyUnicode_CheckExact(name)) return {};
    // Usable only when the root's `__object__` is ours, every member was read plainly, and the
    // context epoch is unchanged, meaning nothing ran code during the build.
    if (root_.get() != root) {
        forget();
        root_ = ref::borrow(root);
        names_ = ref::steal(PyDict_New());
        Py_ssize_t count = 0;
        const unsigned epoch = ctx_.epoch();
        usable_ = ctx_.own(root, kind::singlets, ctx_.st.s.object_m) && add(root, count) && ctx_.epoch() == epoch;
        ctx_.rebuilt(count);
    }
    if (!usable_) return {};
    // A name missing from a usable index means None; the empty return for a non-exact str sends
    // the caller to the full search.
    ref found = reading::plain_get(names_.get(), name);
    return found ? found : py_none();
}

// Returns false on the first member that cannot be read plainly. `count` accumulates the entries
// visited across nested groups and is reported through rebuilt().
bool name_index::add(PyObject* group, Py_ssize_t& count) {
    module_state& st = ctx_.st;
    ref d = ctx_.record(group, kind::singlets);
    if (!d) return false;
    ref collection = reading::plain_get(d.get(), st.s.collection);
    if (!collection || !PyDict_CheckExact(collection.get())) return false;
    PyObject *key = nullptr, *member = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(collection.get(), &pos, &key, &member)) {
        ++count;
        const kind k = ctx_.kind_of(member);
        if (k == kind::none) {
            // Skipped by the search only when finding out runs no code.
            if (ctx_.plainly_argument(member) != 0 || ctx_.plainly_group(member) != 0) return false;
            continue;
        }
        ref md = reading::plain_dict(member);
        if (!md) return false;
        ref member_name = reading::plain_get(md.get(), st.s.name);
        if (!member_name || !PyUnicode_CheckExact(member_name.get())) return false;
        // The first object found under a name wins, as in the search.
        reading::plain_setdefault(names_.get(), member_name.get(), member);
        if (k == kind::singlets) {
            if (!ctx_.own(member, kind::singlets, st.s.object_m)) return false;
            const recursion_guard guard(recursion_guard::quiet);
            if (!guard || !add(member, count)) return false;
        }
    }
    return true;
}

}  // namespace tamsel::group
