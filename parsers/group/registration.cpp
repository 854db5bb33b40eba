// Registering member arguments and child groups, and finding any object of
// a group tree by name.
#include "argument/search.hpp"
#include "argument/singlet.hpp"
#include "group/lookup.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/output.hpp"
#include "module/record.hpp"
#include "module/records.hpp"

#include <iterator>
#include <vector>

namespace tamsel::group {

namespace {

// Restores the group's `base` when building its base argument fails, so the
// group is left as it was before the call.
struct base_rollback {
    base_rollback(module_state& st, PyObject* group) : st(st), group(group) {}
    base_rollback(const base_rollback&) = delete;
    base_rollback& operator=(const base_rollback&) = delete;

    module_state& st;
    PyObject* group;
    ref previous;
    bool armed = false;
    ~base_rollback() {
        if (!armed) return;
        PyObject* raised = PyErr_GetRaisedException();
        if (PyObject_SetAttr(group, st.s.base, previous.get()) < 0) PyErr_WriteUnraisable(group);
        PyErr_SetRaisedException(raised);
    }
};

ref build_member(module_state& st, PyObject* self, const record& group, PyObject* name, PyObject* notations,
                 bool base, call_args a) {
    // The group's settings handed on, in this order: straight from a plain
    // dict (nothing runs between the reads), or, when that is not possible or
    // one is missing, each read as a record.
    PyObject* names[] = {st.s.reference, st.s.help_notations, st.s.application_name, st.s.application_version,
                         st.s.application_description};
    ref settings[std::size(names)];
    bool all_plain = false;
    if (ref d = exact_singlets(st, self) ? plain_dict(self) : ref{}) {
        all_plain = true;
        for (size_t i = 0; i < std::size(names) && all_plain; ++i)
            all_plain = bool(settings[i] = plain_get(d.get(), names[i]));
    }
    if (!all_plain)
        for (size_t i = 0; i < std::size(names); ++i) settings[i] = group.get(names[i]);
    ref& reference = settings[0];
    ref& help_notations = settings[1];
    ref& app_name = settings[2];
    ref& app_version = settings[3];
    ref& app_description = settings[4];
    ref zero = ref::steal(PyLong_FromLong(0));
    const Py_ssize_t n = PyTuple_GET_SIZE(notations);
    namespace arg = argument;
    PyObject* bound[arg::p_count] = {};
    bound[arg::p_name] = name;
    bound[arg::p_capture] = a[singlet_param::p_capture];
    bound[arg::p_helptext] = a[singlet_param::p_helptext];
    bound[arg::p_required] = base ? a[singlet_param::p_required] : Py_False;
    bound[arg::p_default] = a[singlet_param::p_default];
    bound[arg::p_reference] = reference.get();
    bound[arg::p_skip] = zero.get();
    bound[arg::p_auto_help] = Py_False;
    bound[arg::p_help_notations] = help_notations.get();
    bound[arg::p_application_name] = app_name.get();
    bound[arg::p_application_version] = app_version.get();
    bound[arg::p_application_description] = app_description.get();
    // Decided here, after the group's settings were read, since reading them
    // may have run code that changed the class.
    if (pristine_class(st.singlet, st.singlet_tag)) {
        // singlet(...) with the class unchanged: allocate as type.__call__
        // would and run the constructor on the bound arguments directly.
        PyTypeObject* type = reinterpret_cast<PyTypeObject*>(st.singlet);
        ref obj = ref::steal(type->tp_new(type, st.empty_tuple, nullptr));
        bound[arg::p_self] = obj.get();
        argument::init(st, call_args{bound, notations});
        return obj;
    }
    // singlet(name, *notations, capture=..., ...): the keyword-only
    // parameters follow `name` in the table, in this order.
    constexpr int nkw = arg::p_count - arg::p_capture;
    static_assert(nkw == 11);
    std::vector<PyObject*> storage(size_t(1 + n + nkw));
    PyObject** args = storage.data();
    args[0] = name;
    for (Py_ssize_t i = 0; i < n; ++i) args[1 + i] = PyTuple_GET_ITEM(notations, i);
    for (int i = 0; i < nkw; ++i) args[1 + n + i] = bound[arg::p_capture + i];
    ref kwnames = ref::steal(PyTuple_Pack(
        nkw, st.s.capture, st.s.helptext, st.s.required, st.s.default_, st.s.reference, st.s.skip, st.s.auto_help,
        st.s.help_notations, st.s.application_name, st.s.application_version, st.s.application_description));
    return ref::steal(PyObject_Vectorcall(st.singlet, args, size_t(1 + n), kwnames.get()));
}

}  // namespace

ref register_singlet(module_state& st, call_args a) {
    PyObject* self = a[singlet_param::p_self];
    PyObject* name = a[singlet_param::p_name];
    PyObject* notations = a.varargs;
    if (!PyBool_Check(a[singlet_param::p_base])) raise_with(st.parameter_error, "'base' parameter must be of type <class 'bool'>.");
    const bool base = a[singlet_param::p_base] == Py_True;
    const record group(st, self, st.singlets);
    base_rollback rollback(st, self);
    if (base) {
        ref current = group.get(st.s.base);
        if (current.get() != Py_None) {
            ref group_name = group.get(st.s.name);
            ref message = ref::steal(PyUnicode_FromFormat("base argument for group '%U' has already been registered.",
                                                          text_of(group_name.get()).get()));
            raise_with(PyExc_RuntimeError, message.get());
        }
        group.set(st.s.base, name);
        rollback.previous = current;
        rollback.armed = true;
    }
    ref member = build_member(st, self, group, name, notations, base, a);
    rollback.armed = false;
    {
        ref collection = group.get(st.s.collection);
        check_int(PyObject_SetItem(collection.get(), name, member.get()));
    }
    {
        ref current = group.get(st.s.base);
        if (equals(current.get(), name)) {
            ref present = get_attr(member.get(), st.s.ispresent);
            group.set(st.s.ispresent, present.get());
        }
    }
    if (!base && truthy(a[singlet_param::p_required])) {
        ref group_present = group.get(st.s.ispresent);
        if (truthy(group_present.get())) {
            ref missing = get_attr(member.get(), st.s.notpresent_p);
            if (truthy(missing.get())) {
                ref collection = group.get(st.s.collection);
                ref base_name = group.get(st.s.base);
                ref base_member = ref::steal(PyObject_GetItem(collection.get(), base_name.get()));
                ref base_notation = get_attr(base_member.get(), st.s.notation_p);
                ref message =
                    ref::steal(PyUnicode_FromFormat("Any one of %U is mandatory in when using %U.",
                                                    str_of(notations).get(), text_of(base_notation.get()).get()));
                raise_with(st.argument_error, message.get());
            }
        }
    }
    return ref::borrow(self);
}

ref register_singlets(module_state& st, call_args a) {
    namespace p = singlets_param;
    PyObject* self = a[p::p_self];
    PyObject* name = a[p::p_name];
    PyObject* parent = a[p::p_parent] == Py_None ? self : a[p::p_parent];
    ref reference = get_attr(self, st.s.reference);
    ref auto_help = get_attr(self, st.s.auto_help);
    ref help_notations = get_attr(self, st.s.help_notations);
    ref app_name = get_attr(self, st.s.application_name);
    ref app_version = get_attr(self, st.s.application_version);
    ref app_description = get_attr(self, st.s.application_description);
    ref zero = ref::steal(PyLong_FromLong(0));
    PyObject* args[] = {name,
                        parent,
                        a[p::p_helptext],
                        reference.get(),
                        zero.get(),
                        auto_help.get(),
                        help_notations.get(),
                        app_name.get(),
                        app_version.get(),
                        app_description.get()};
    ref child = ref::steal(PyObject_Vectorcall(st.singlets, args, std::size(args), nullptr));
    ref collection = get_attr(self, st.s.collection);
    check_int(PyObject_SetItem(collection.get(), name, child.get()));
    return ref::borrow(self);
}


namespace {

// Whether `group.<name>` is our own operation, so that calling it directly
// (its arguments bound as the binding layer binds them) is the same call.
bool own_group_operation(module_state& st, PyObject* group, PyObject* name) {
    reading::context ctx(st);
    return ctx.own(group, reading::kind::singlets, name);
}

// group.__object__(name)
ref lookup_in(module_state& st, PyObject* group, PyObject* name) {
    if (own_group_operation(st, group, st.s.object_m)) {
        const recursion_guard guard(recursion_guard::binding_call);
        reading::context ctx(st);
        return find_object(ctx, group, name);
    }
    PyObject* args[] = {name};
    return call_method(group, st.s.object_m, args);
}

// group.__singlets__(name, parent, helptext)
ref add_child_group(module_state& st, PyObject* group, PyObject* name, PyObject* parent, PyObject* helptext) {
    if (own_group_operation(st, group, st.s.singlets_m)) {
        PyObject* bound[singlets_param::p_count] = {};
        bound[singlets_param::p_self] = group;
        bound[singlets_param::p_name] = name;
        bound[singlets_param::p_parent] = parent;
        bound[singlets_param::p_helptext] = helptext;
        const recursion_guard guard(recursion_guard::binding_call);
        return register_singlets(st, call_args{bound, nullptr});
    }
    PyObject* args[] = {name, parent, helptext};
    return call_method(group, st.s.singlets_m, args);
}

[[noreturn]] void raise_no_group(PyObject* name) {
    ref text = str_of(name);
    ref message = ref::steal(PyUnicode_FromFormat(
        "Either singlets object with name %U does not exist or is not a singlets object at all.", text.get()));
    raise_with(PyExc_RuntimeError, message.get());
}

}  // namespace

ref register_singlet_for(module_state& st, call_args a) {
    PyObject* self = a[singlet_for_param::p_self];
    PyObject* target_name = a[singlet_for_param::p_singlets_object_name];
    PyObject* notations = a.varargs;
    const Py_ssize_t n = PyTuple_GET_SIZE(notations);
    // In the order of the keyword-only parameters.
    static_assert(singlet_for_param::p_count - singlet_for_param::p_base == 5);
    ref kwnames = ref::steal(PyTuple_Pack(5, st.s.base, st.s.capture, st.s.helptext, st.s.required, st.s.default_));

    // group.__singlet__(singlet_object_name, *notations, base=..., capture=..., ...);
    // the bound arguments stay alive for the whole call.
    auto forward = [&](PyObject* group) {
        if (own_group_operation(st, group, st.s.singlet_m)) {
            PyObject* bound[singlet_param::p_count] = {};
            bound[singlet_param::p_self] = group;
            bound[singlet_param::p_name] = a[singlet_for_param::p_singlet_object_name];
            bound[singlet_param::p_base] = a[singlet_for_param::p_base];
            bound[singlet_param::p_capture] = a[singlet_for_param::p_capture];
            bound[singlet_param::p_helptext] = a[singlet_for_param::p_helptext];
            bound[singlet_param::p_required] = a[singlet_for_param::p_required];
            bound[singlet_param::p_default] = a[singlet_for_param::p_default];
            const recursion_guard guard(recursion_guard::binding_call);
            return register_singlet(st, call_args{bound, notations});
        }
        std::vector<PyObject*> stack;
        stack.reserve(size_t(n) + 7);
        stack.push_back(group);
        stack.push_back(a[singlet_for_param::p_singlet_object_name]);
        for (Py_ssize_t i = 0; i < n; ++i) stack.push_back(PyTuple_GET_ITEM(notations, i));
        for (int i = singlet_for_param::p_base; i < singlet_for_param::p_count; ++i) stack.push_back(a[i]);
        return ref::steal(PyObject_VectorcallMethod(st.s.singlet_m, stack.data(), size_t(n + 2), kwnames.get()));
    };

    ref own_name = get_attr(self, st.s.name);
    if (equals(own_name.get(), target_name)) return forward(self);
    ref found = lookup_in(st, self, target_name);
    if (found.get() != Py_None && is_singlets(st, found.get())) {
        forward(found.get());
        return ref::borrow(self);
    }
    raise_no_group(target_name);
}

ref register_singlets_for(module_state& st, call_args a) {
    namespace p = singlets_for_param;
    PyObject* self = a[p::p_self];
    PyObject* target_name = a[p::p_parent_singlets_object_name];
    PyObject* child_name = a[p::p_child_singlets_object_name];
    PyObject* helptext = a[p::p_helptext];
    ref own_name = get_attr(self, st.s.name);
    if (equals(own_name.get(), target_name)) return add_child_group(st, self, child_name, self, helptext);
    ref found = lookup_in(st, self, target_name);
    if (found.get() != Py_None && is_singlets(st, found.get())) {
        add_child_group(st, found.get(), child_name, found.get(), helptext);
        return ref::borrow(self);
    }
    raise_no_group(target_name);
}

}  // namespace tamsel::group
