// The full parse of a group tree without the generic protocols.
//
// The general algorithm searches the whole tree of reference objects once
// per argument, which is quadratic in the number of arguments. When the tree
// and the reference objects consist only of unmodified instances of our own
// classes holding exact built-in values, no Python code can run while the
// tree is read, so the searches can be answered from one pass over the
// reference objects: the set of notations of present arguments and the
// sorted positions of present arguments. Anything else makes the attempt
// give up before it has changed or printed anything, and the caller takes
// the general path, which then yields exactly what it would have yielded.
#include "group/fastparse.hpp"

#include "module/errors.hpp"
#include "module/fastpath.hpp"

#include <algorithm>
#include <vector>

namespace tamsel::group {

namespace {

struct context {
    module_state& st;
    ref notations;                 // set of str
    std::vector<Py_ssize_t> positions;  // sorted
};

// Gives up the fast attempt (clearing any error a probe set).
struct give_up {};

[[noreturn]] void fail() {
    PyErr_Clear();
    throw give_up{};
}

PyObject* need(PyObject* dict, PyObject* key) {
    PyObject* v = dict_get(dict, key);
    if (!v) fail();
    return v;
}

PyObject* dict_of(PyObject* o) {
    PyObject* d = instance_dict(o);
    if (!d || !PyDict_CheckExact(d)) fail();
    return d;
}

Py_ssize_t exact_index(PyObject* v) {
    if (!PyLong_CheckExact(v)) fail();
    Py_ssize_t i = PyLong_AsSsize_t(v);
    if (i == -1 && PyErr_Occurred()) fail();
    return i;
}

bool all_exact_str(PyObject* seq) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    PyObject** items = PySequence_Fast_ITEMS(seq);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!PyUnicode_CheckExact(items[i])) return false;
    return true;
}

struct nesting {
    nesting() {
        if (stack_exhausted() || Py_EnterRecursiveCall("")) fail();
    }
    ~nesting() { Py_LeaveRecursiveCall(); }
};

ref values_of(PyObject* collection) {
    PyObject* v = PyDict_Values(collection);
    if (!v) fail();
    return ref::steal(v);
}

// Gathers what the searches need from one reference object.
void collect(context& ctx, PyObject* obj) {
    module_state& st = ctx.st;
    if (exact_singlet(st, obj)) {
        PyObject* d = dict_of(obj);
        PyObject* present = need(d, st.s.ispresent);
        if (!PyBool_Check(present)) fail();
        if (present == Py_False) return;
        PyObject* index = dict_get(d, st.s.index_in_ref);
        ctx.positions.push_back(index ? exact_index(index) : -1);
        PyObject* notations = need(d, st.s.notations);
        if (!PyTuple_CheckExact(notations) || !all_exact_str(notations)) fail();
        for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(notations); i < n; ++i)
            if (PySet_Add(ctx.notations.get(), PyTuple_GET_ITEM(notations, i)) < 0) fail();
        return;
    }
    if (exact_singlets(st, obj)) {
        PyObject* collection = need(dict_of(obj), st.s.collection);
        if (!PyDict_CheckExact(collection)) fail();
        ref members = values_of(collection);
        nesting guard;
        for (Py_ssize_t i = 0, n = PyList_GET_SIZE(members.get()); i < n; ++i)
            collect(ctx, PyList_GET_ITEM(members.get(), i));
        return;
    }
    // Anything else is skipped by the searches, but telling it apart from our
    // classes can run Python code (a `__class__` property).
    fail();
}

[[noreturn]] void raise_expects(module_state& st, PyObject* member_dict, const char* tail) {
    PyObject* notation = dict_get(member_dict, st.s.notation_in_ref);
    ref text = notation ? str_of(notation) : ref::borrow(st.s.empty);
    ref message = ref::steal(PyUnicode_FromFormat("'%U' %s", text.get(), tail));
    raise_with(st.parse_error, message.get());
}

struct member_view {
    PyObject* dict;
    PyObject* list;      // exact list or tuple
    Py_ssize_t index;
};

member_view view_present(module_state& st, PyObject* d) {
    PyObject* list = need(d, st.s.reference);
    if (!PyList_CheckExact(list) && !PyTuple_CheckExact(list)) fail();
    Py_ssize_t index = exact_index(need(d, st.s.index_in_ref));
    if (index < -1) fail();
    return {d, list, index};
}

// The token after the argument's notation when it is not a notation of a
// present reference argument; NULL otherwise.
PyObject* single_candidate(context& ctx, const member_view& m) {
    const Py_ssize_t next = m.index + 1;
    if (next >= PySequence_Fast_GET_SIZE(m.list)) return nullptr;
    PyObject* candidate = PySequence_Fast_ITEMS(m.list)[next];
    if (!PyUnicode_CheckExact(candidate)) fail();
    int hit = PySet_Contains(ctx.notations.get(), candidate);
    if (hit < 0) fail();
    return hit ? nullptr : candidate;
}

ref parse_member(context& ctx, PyObject* d) {
    module_state& st = ctx.st;
    PyObject* present = need(d, st.s.ispresent);
    if (!PyBool_Check(present)) fail();
    if (present == Py_False) {
        PyObject* def = dict_get(d, st.s.default_);
        return ref::borrow(def ? def : Py_None);
    }
    PyObject* capture = need(d, st.s.capture_type);
    if (!PyUnicode_CheckExact(capture)) fail();
    if (exact_str_equal(capture, st.s.boolean)) return ref::borrow(present);
    if (exact_str_equal(capture, st.s.single)) {
        member_view m = view_present(st, d);
        PyObject* candidate = single_candidate(ctx, m);
        if (!candidate) {
            PyObject* notation = dict_get(d, st.s.notation_in_ref);
            if (notation && !PyUnicode_CheckExact(notation)) fail();
            raise_expects(st, d, "expects a value.");
        }
        return ref::borrow(candidate);
    }
    if (exact_str_equal(capture, st.s.auto_)) {
        member_view m = view_present(st, d);
        const Py_ssize_t length = PySequence_Fast_GET_SIZE(m.list);
        auto after = std::upper_bound(ctx.positions.begin(), ctx.positions.end(), m.index);
        Py_ssize_t end = after == ctx.positions.end() ? length : std::min(*after, length);
        const Py_ssize_t start = m.index + 1;
        if (end <= start) {
            PyObject* notation = dict_get(d, st.s.notation_in_ref);
            if (notation && !PyUnicode_CheckExact(notation)) fail();
            raise_expects(st, d, "expects atleast one value.");
        }
        PyObject** items = PySequence_Fast_ITEMS(m.list);
        if (end - start == 1) return ref::borrow(items[start]);
        ref out = ref::steal(PyTuple_New(end - start));
        for (Py_ssize_t i = start; i < end; ++i) PyTuple_SET_ITEM(out.get(), i - start, Py_NewRef(items[i]));
        return out;
    }
    return py_none();
}

struct group_view {
    PyObject* auto_help;
    PyObject* help_notations;
    ref items;  // list of (name, member)
};

group_view view_group(module_state& st, PyObject* group) {
    PyObject* d = dict_of(group);
    PyObject* collection = need(d, st.s.collection);
    if (!PyDict_CheckExact(collection)) fail();
    PyObject* auto_help = need(d, st.s.auto_help);
    if (!PyBool_Check(auto_help)) fail();
    PyObject* help_notations = need(d, st.s.help_notations);
    if (!PyUnicode_CheckExact(help_notations)) {
        if (!PyTuple_CheckExact(help_notations) && !PyList_CheckExact(help_notations)) fail();
        if (!all_exact_str(help_notations)) fail();
    }
    PyObject* items = PyDict_Items(collection);
    if (!items) fail();
    return {auto_help, help_notations, ref::steal(items)};
}

// Whether `member` is an unmodified argument/group whose own `__parse__` runs.
PyObject* own_dict(context& ctx, PyObject* member, bool group) {
    if (group ? !exact_singlets(ctx.st, member) : !exact_singlet(ctx.st, member)) return nullptr;
    PyObject* d = dict_of(member);
    if (dict_get(d, ctx.st.s.parse_m)) fail();
    return d;
}

ref parse_group(context& ctx, PyObject* group) {
    module_state& st = ctx.st;
    group_view g = view_group(st, group);
    const bool help_on = g.auto_help == Py_True && check_int(PyObject_IsTrue(g.help_notations));
    ref result = ref::steal(PyDict_New());
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(g.items.get()); i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(g.items.get(), i);
        PyObject* name = PyTuple_GET_ITEM(pair, 0);
        PyObject* member = PyTuple_GET_ITEM(pair, 1);
        // Storing under a key of another type could run its __hash__.
        if (!PyUnicode_CheckExact(name)) fail();
        ref value;
        if (PyObject* d = own_dict(ctx, member, false)) {
            if (help_on && need(d, st.s.ispresent) == Py_True) {
                PyObject* trigger = single_candidate(ctx, view_present(st, d));
                if (trigger && check_int(PySequence_Contains(g.help_notations, trigger))) {
                    // Shows the screen and ends the process: the general
                    // path from here on is the same call.
                    PyObject* args[] = {Py_True};
                    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.exit));
                    call_method(group, st.s.helptext_m, args, kwnames.get());
                }
            }
            value = parse_member(ctx, d);
        } else if (own_dict(ctx, member, true)) {
            nesting guard;
            value = parse_group(ctx, member);
        } else {
            fail();
        }
        if (PyDict_SetItem(result.get(), name, value.get()) < 0) throw_error();
    }
    return result;
}

}  // namespace

bool try_fast_full_parse(module_state& st, PyObject* self, PyObject* reference, ref& out) {
    if (!exact_singlets(st, self)) return false;
    if (!PyList_CheckExact(reference) && !PyTuple_CheckExact(reference)) return false;
    if (PySequence_Fast_GET_SIZE(reference) == 0) return false;
    try {
        context ctx{st, ref::steal_or_null(PySet_New(nullptr)), {}};
        if (!ctx.notations) fail();
        ref refs = ref::steal_or_null(PySequence_Tuple(reference));
        if (!refs) fail();
        for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(refs.get()); i < n; ++i) collect(ctx, PyTuple_GET_ITEM(refs.get(), i));
        std::sort(ctx.positions.begin(), ctx.positions.end());
        out = parse_group(ctx, self);
        return true;
    } catch (const give_up&) {
        return false;
    }
}

}  // namespace tamsel::group
