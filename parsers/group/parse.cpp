// Parsing a whole group: a mapping by member name, or a tuple in a given
// order, with the group's automatic help.
#include "argument/singlet.hpp"
#include "group/fastparse.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"

#include <vector>

namespace tamsel::group {

namespace {

// The reference objects expanded as positional arguments (`*reference`).
ref expand(PyObject* reference) {
    if (PyTuple_CheckExact(reference)) return ref::borrow(reference);
    return ref::steal(PySequence_Tuple(reference));
}

// member.__parse__(*reference, **keywords)
ref parse_member(module_state& st, PyObject* member, PyObject* reference, bool as_help_trigger) {
    ref refs = expand(reference);
    const Py_ssize_t n = PyTuple_GET_SIZE(refs.get());
    std::vector<PyObject*> stack(size_t(n) + 3);
    stack[0] = member;
    for (Py_ssize_t i = 0; i < n; ++i) stack[size_t(i) + 1] = PyTuple_GET_ITEM(refs.get(), i);
    ref kwnames;
    size_t nargs = size_t(n) + 1;
    if (as_help_trigger) {
        stack[size_t(n) + 1] = st.s.single;
        stack[size_t(n) + 2] = Py_False;
        kwnames = ref::steal(PyTuple_Pack(2, st.s.capture_type, st.s.raise_errors));
    }
    return ref::steal(PyObject_VectorcallMethod(st.s.parse_m, stack.data(), nargs, kwnames.get()));
}

// Shows the group's help screen and ends the process when a help notation
// follows the present argument `member` and the group's automatic help is on.
void help_trigger(module_state& st, PyObject* self, PyObject* member, PyObject* reference) {
    {
        ref present = get_attr(member, st.s.present_p);
        if (!truthy(present.get())) return;
        ref auto_help = get_attr(self, st.s.auto_help);
        if (!truthy(auto_help.get())) return;
        ref help_notations = get_attr(self, st.s.help_notations);
        if (!truthy(help_notations.get())) return;
    }
    ref trigger = parse_member(st, member, reference, true);
    // Nothing usable after the argument never asks for help (a str of help
    // notations would otherwise answer `None in "-h"` with a TypeError).
    if (trigger.get() == Py_None) return;
    ref help_notations = get_attr(self, st.s.help_notations);
    if (!contains(help_notations.get(), trigger.get())) return;
    PyObject* args[] = {Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.exit));
    call_method(self, st.s.helptext_m, args, kwnames.get());
}

// member.__parse__(reference) or member.__parse__(reference, order=order)
ref parse_group(module_state& st, PyObject* member, PyObject* reference, PyObject* order) {
    if (!order) {
        PyObject* args[] = {reference};
        return call_method(member, st.s.parse_m, args);
    }
    PyObject* args[] = {reference, order};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.order));
    return call_method(member, st.s.parse_m, args, kwnames.get());
}

ref lookup(module_state& st, PyObject* self, PyObject* name) {
    PyObject* args[] = {name};
    return call_method(self, st.s.object_m, args);
}

[[noreturn]] void raise_parse(module_state& st, const char* head, PyObject* name, const char* tail) {
    ref text = str_of(name);
    ref message = ref::steal(PyUnicode_FromFormat("%s%U%s", head, text.get(), tail));
    raise_with(st.parse_error, message.get());
}

[[noreturn]] void raise_unknown(module_state& st, PyObject* name) {
    raise_parse(st, "no object with name ", name, " is registered in the collection pool.");
}

ref full_parse(module_state& st, PyObject* self, PyObject* reference) {
    ref result = ref::steal(PyDict_New());
    ref collection = get_attr(self, st.s.collection);
    ref items;
    if (PyDict_CheckExact(collection.get())) {
        items = ref::steal(PyDict_Items(collection.get()));
    } else {
        ref view = ref::steal(PyObject_CallMethod(collection.get(), "items", nullptr));
        items = ref::steal(PySequence_List(view.get()));
    }
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.get()); i < n; ++i) {
        ref pair = ref::steal(PySequence_Tuple(PyList_GET_ITEM(items.get(), i)));
        if (PyTuple_GET_SIZE(pair.get()) != 2) {
            PyErr_SetString(PyExc_ValueError, "collection items must be (name, member) pairs");
            throw_error();
        }
        PyObject* name = PyTuple_GET_ITEM(pair.get(), 0);
        PyObject* member = PyTuple_GET_ITEM(pair.get(), 1);
        ref value;
        if (is_singlet(st, member)) {
            help_trigger(st, self, member, reference);
            value = parse_member(st, member, reference, false);
        } else {
            value = parse_group(st, member, reference, nullptr);
        }
        check_int(PyDict_SetItem(result.get(), name, value.get()));
    }
    return result;
}

ref ordered_parse(module_state& st, PyObject* self, PyObject* reference, PyObject* order) {
    ref out = ref::steal(PyList_New(0));
    ref it = ref::steal(PyObject_GetIter(order));
    while (ref item = ref::steal_or_null(PyIter_Next(it.get()))) {
        if (PyTuple_Check(item.get())) {
            ref name = ref::steal(PySequence_GetItem(item.get(), 0));
            ref child_order = ref::steal(PyTuple_GetSlice(item.get(), 1, PyTuple_GET_SIZE(item.get())));
            ref member = lookup(st, self, name.get());
            if (member.get() == Py_None) raise_unknown(st, name.get());
            if (!is_singlets(st, member.get()))
                raise_parse(st, "object with name ", name.get(),
                            " is not a singlets object, a tuple structure is not necessary.");
            ref value = parse_group(st, member.get(), reference, child_order.get());
            check_int(PyList_Append(out.get(), value.get()));
            continue;
        }
        ref member = lookup(st, self, item.get());
        if (member.get() == Py_None) raise_unknown(st, item.get());
        if (is_singlet(st, member.get())) {
            help_trigger(st, self, member.get(), reference);
            ref value = parse_member(st, member.get(), reference, false);
            check_int(PyList_Append(out.get(), value.get()));
            continue;
        }
        raise_parse(st, "singlets object with name ", item.get(),
                    " cannot be parsed fully as order is being used. Instead of providing just the name of the "
                    "singlets object, provide a tuple, where the first element is the singlet's object name and all "
                    "other elements represent the order of that particular singlets object.");
    }
    if (PyErr_Occurred()) throw_error();
    return ref::steal(PyList_AsTuple(out.get()));
}

}  // namespace

ref parse(module_state& st, call_args a) {
    PyObject* self = a[0];
    ref reference = ref::borrow(a[1]);
    // A one-shot iterator would be used up by the first member; take its
    // items once so every member sees the same reference objects.
    if (!PyList_CheckExact(reference.get()) && !PyTuple_CheckExact(reference.get())) {
        ref it = ref::steal(PyObject_GetIter(reference.get()));
        if (it.get() == reference.get()) reference = ref::steal(PySequence_Tuple(it.get()));
    }
    PyObject* order = a[2];
    if (!truthy(order)) {
        ref result;
        if (try_fast_full_parse(st, self, reference.get(), result)) return result;
        return full_parse(st, self, reference.get());
    }
    return ordered_parse(st, self, reference.get(), order);
}

}  // namespace tamsel::group
