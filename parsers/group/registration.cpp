// Registering member arguments and child groups, and registering them in a
// group of the tree found by name.
#include "argument/singlet.hpp"
#include "group/lookup.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/records.hpp"
#include "module/shared_ops.hpp"
#include "reading/host.hpp"

#include <iterator>
#include <vector>

namespace tamsel::group {

using reading::context;
using reading::kind;

namespace {

// collection[name] = member. Into an exact dict whose keys are all exact
// strs and which does not hold `name` yet, storing compares strs only and
// releases nothing, so it runs no code.
void add_member(context& ctx, PyObject* collection, PyObject* name, PyObject* member) {
    // Every condition is tested before the direct store. A dict with any non-str key, or one
    // already holding `name`, takes the general item assignment below.
    if (PyDict_CheckExact(collection) && PyUnicode_CheckExact(name) && reading::host::str_keys_only(collection) == 1 &&
        !reading::plain_get(collection, name)) {
        reading::plain_setdefault(collection, name, member);
        return;
    }
    ctx.set_item(collection, name, member);
}

// A fresh instance of our class `cls`, allocated as `cls(...)` allocates it
// while the class is unmodified; its `__init__` is then our own.
ref allocate(module_state& st, PyObject* cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    // Only tp_new runs, with an empty tuple and no keywords, so no `__init__` runs here. Each
    // caller runs construct on the result itself.
    return ref::steal(type->tp_new(type, st.empty_tuple, nullptr));
}

// self.base = previous_base, while the error raised building the member is
// being handled; then that error goes on (or one raised by the assignment,
// chained to it, as the host chains it).
void restore_base(context& ctx, PyObject* group, PyObject* previous) {
    // The pending error is taken out and made the handled one, so an error raised by `put` gets it
    // as its context. On failure the previous handled exception is put back and both references
    // are released before the new error is rethrown. On success the original error is raised
    // again, and `raised` is handed back to the interpreter.
    PyObject* raised = PyErr_GetRaisedException();
    PyObject* handled = PyErr_GetHandledException();
    PyErr_SetHandledException(raised);
    try {
        put(ctx, group, kind::singlets, ctx.st.s.base, previous);
    } catch (const error_already_set&) {
        PyErr_SetHandledException(handled);
        Py_XDECREF(handled);
        Py_XDECREF(raised);
        throw;
    }
    PyErr_SetHandledException(handled);
    Py_XDECREF(handled);
    PyErr_SetRaisedException(raised);
}

// singlet(name, *notations, capture=capture, helptext=helptext,
//         required=required if base else False, default=default,
//         reference=self.reference, skip=0, auto_help=False,
//         help_notations=self.help_notations, application_name=...,
//         application_version=..., application_description=...)
ref build_member(context& ctx, PyObject* self, call_args a) {
    module_state& st = ctx.st;
    namespace arg = argument;
    namespace p = singlet_param;
    PyObject* notations = a.varargs;
    // Indexed by the argument constructor's parameter table, not by the registering method's; the
    // values are borrowed, so the refs below keep them alive until the member is built.
    PyObject* bound[arg::p_count] = {};
    bound[arg::p_name] = a[p::p_name];
    bound[arg::p_capture] = a[p::p_capture];
    bound[arg::p_helptext] = a[p::p_helptext];
    // `required` is passed on only for a base member. Example: base=False, required=True builds
    // the member with required=False, while the mandatory check in add_argument still reads the
    // caller's `required`.
    bound[arg::p_required] = ctx.truth(a[p::p_base]) ? a[p::p_required] : Py_False;
    bound[arg::p_default] = a[p::p_default];
    const ref reference = get(ctx, self, kind::singlets, st.s.reference);
    bound[arg::p_reference] = reference.get();
    // Members always get skip=0 and auto_help=False; the group's help trigger runs during the
    // group's parse instead.
    const ref zero = ref::steal(PyLong_FromLong(0));
    bound[arg::p_skip] = zero.get();
    bound[arg::p_auto_help] = Py_False;
    const ref help_notations = get(ctx, self, kind::singlets, st.s.help_notations);
    bound[arg::p_help_notations] = help_notations.get();
    const ref app_name = get(ctx, self, kind::singlets, st.s.application_name);
    bound[arg::p_application_name] = app_name.get();
    const ref app_version = get(ctx, self, kind::singlets, st.s.application_version);
    bound[arg::p_application_version] = app_version.get();
    const ref app_description = get(ctx, self, kind::singlets, st.s.application_description);
    bound[arg::p_application_description] = app_description.get();
    // Decided after the group's settings were read, which may have run code
    // that changed the class.
    if (reading::pristine_class(st.singlet, st.singlet_tag)) {
        ref member = allocate(st, st.singlet);
        bound[arg::p_self] = member.get();
        arg::construct(ctx, call_args{bound, notations});
        return member;
    }
    // The keyword-only parameters follow `name` in the table, in this order.
    constexpr int nkw = arg::p_count - arg::p_capture;
    static_assert(nkw == 11);
    const Py_ssize_t n = PyTuple_GET_SIZE(notations);
    // Example with two notations: [name, n1, n2, capture, …, application_description], 14 entries.
    // The first 3 are positional (1 + n), and the rest pair with kwnames in order.
    std::vector<PyObject*> args(size_t(1 + n + nkw));
    args[0] = bound[arg::p_name];
    for (Py_ssize_t i = 0; i < n; ++i) args[size_t(1 + i)] = PyTuple_GET_ITEM(notations, i);
    for (int i = 0; i < nkw; ++i) args[size_t(1 + n + i)] = bound[arg::p_capture + i];
    const ref kwnames = ref::steal(PyTuple_Pack(
        nkw, st.s.capture, st.s.helptext, st.s.required, st.s.default_, st.s.reference, st.s.skip, st.s.auto_help,
        st.s.help_notations, st.s.application_name, st.s.application_version, st.s.application_description));
    return ctx.call(st.singlet, args.data(), size_t(1 + n), kwnames.get());
}

// self.__singlet__(name, *notations, base=..., capture=..., helptext=...,
// required=..., default=...)
ref add_argument(context& ctx, call_args a) {
    module_state& st = ctx.st;
    namespace p = singlet_param;
    PyObject* self = a[p::p_self];
    PyObject* name = a[p::p_name];
    PyObject* base = a[p::p_base];
    // Checked before any group state changes.
    if (!is_bool(ctx, base)) raise_with(st.parameter_error, "'base' parameter must be of type <class 'bool'>.");
    // Kept so that a failed build can put the group's `base` back.
    const ref previous = get(ctx, self, kind::singlets, st.s.base);
    if (ctx.truth(base)) {
        // Read a second time rather than reusing `previous`, because each read may run code. A
        // base already set (not None) raises RuntimeError naming the group.
        const ref current = get(ctx, self, kind::singlets, st.s.base);
        if (current.get() != Py_None) {
            const ref group_name = get(ctx, self, kind::singlets, st.s.name);
            const ref text = as_text(ctx, group_name.get());
            raise_with(PyExc_RuntimeError,
                       message(ctx, "base argument for group '", text.get(), "' has already been registered.").get());
        }
        // The group's base is set to this member's name before the member is built.
        put(ctx, self, kind::singlets, st.s.base, name);
    }
    ref member;
    try {
        member = build_member(ctx, self, a);
    } catch (const error_already_set&) {
        restore_base(ctx, self, previous.get());
        throw;
    }
    {
        const ref collection = get(ctx, self, kind::singlets, st.s.collection);
        add_member(ctx, collection.get(), name, member.get());
    }
    {
        // When the group's current base is this member's name, the group's `ispresent` takes the
        // member's.
        const ref current = get(ctx, self, kind::singlets, st.s.base);
        if (equal(ctx, current.get(), name)) {
            const ref present = get(ctx, member.get(), kind::singlet, st.s.ispresent);
            put(ctx, self, kind::singlets, st.s.ispresent, present.get());
        }
    }
    // The mandatory-member check.
    if (ctx.truth(base) || !ctx.truth(a[p::p_required])) return ref::borrow(self);
    {
        const ref present = get(ctx, self, kind::singlets, st.s.ispresent);
        if (!ctx.truth(present.get())) return ref::borrow(self);
    }
    {
        const ref missing = argument::notpresent_of(ctx, member.get());
        if (!ctx.truth(missing.get())) return ref::borrow(self);
    }
    // The message joins str(notations) with the notation of the base member, fetched from the
    // collection under the group's current base name, and is raised as the module's argument
    // error.
    const ref notations = get(ctx, member.get(), kind::singlet, st.s.notations);
    const ref shown = ctx.str(notations.get());
    const ref head = message(ctx, "Any one of ", shown.get(), " is mandatory in when using ");
    const ref collection = get(ctx, self, kind::singlets, st.s.collection);
    const ref base_name = get(ctx, self, kind::singlets, st.s.base);
    const ref base_member = ctx.item(collection.get(), base_name.get());
    const ref notation = ctx.notation(base_member.get());
    const ref text = as_text(ctx, notation.get());
    const ref with_notation = ctx.add(head.get(), text.get());
    const ref stop = new_str(".");
    raise_with(st.argument_error, ctx.add(with_notation.get(), stop.get()).get());
}

// self.__singlets__(name, parent, helptext)
ref add_group(context& ctx, call_args a) {
    module_state& st = ctx.st;
    namespace p = singlets_param;
    PyObject* self = a[p::p_self];
    PyObject* name = a[p::p_name];
    // A None parent means the registering group itself.
    PyObject* parent = a[p::p_parent] == Py_None ? self : a[p::p_parent];
    // singlets(name, parent, helptext, self.reference, 0, self.auto_help,
    //          self.help_notations, self.application_name,
    //          self.application_version, self.application_description)
    const ref reference = get(ctx, self, kind::singlets, st.s.reference);
    const ref zero = ref::steal(PyLong_FromLong(0));
    const ref auto_help = get(ctx, self, kind::singlets, st.s.auto_help);
    const ref help_notations = get(ctx, self, kind::singlets, st.s.help_notations);
    const ref app_name = get(ctx, self, kind::singlets, st.s.application_name);
    const ref app_version = get(ctx, self, kind::singlets, st.s.application_version);
    const ref app_description = get(ctx, self, kind::singlets, st.s.application_description);
    // Slot 0 is the `self` slot. It is filled with the allocated child on the pristine path and
    // skipped by passing args + 1 when the class is called, so one array serves both paths.
    PyObject* args[] = {nullptr,
                        name,
                        parent,
                        a[p::p_helptext],
                        reference.get(),
                        zero.get(),
                        auto_help.get(),
                        help_notations.get(),
                        app_name.get(),
                        app_version.get(),
                        app_description.get()};
    static_assert(std::size(args) == size_t(p_count));
    ref child;
    // The same pristine-class test as for members; only an unmodified class is built directly.
    if (reading::pristine_class(st.singlets, st.singlets_tag)) {
        child = allocate(st, st.singlets);
        args[p_self] = child.get();
        construct(ctx, call_args{args, nullptr});
    } else {
        child = ctx.call(st.singlets, args + 1, std::size(args) - 1);
    }
    const ref collection = get(ctx, self, kind::singlets, st.s.collection);
    add_member(ctx, collection.get(), name, child.get());
    return ref::borrow(self);
}

// group.__object__(name)
ref lookup(context& ctx, PyObject* group, PyObject* name) {
    // Unlike the parse-time lookup, there is no name_index shortcut here: our own `__object__`
    // means a direct search, and any other is called.
    if (ctx.own(group, kind::singlets, ctx.st.s.object_m)) {
        const recursion_guard guard(recursion_guard::binding_call);
        return find_object(ctx, group, name);
    }
    PyObject* args[] = {group, name};
    return ctx.call_method(ctx.st.s.object_m, args, 2);
}

// RuntimeError for a target that was not found or is not a group.
[[noreturn]] void raise_no_group(context& ctx, PyObject* name) {
    const ref text = ctx.str(name);
    raise_with(PyExc_RuntimeError, message(ctx, "Either singlets object with name ", text.get(),
                                           " does not exist or is not a singlets object at all.")
                                       .get());
}

}  // namespace

// Each entry point makes a fresh context for one call.
ref register_singlet(module_state& st, call_args a) {
    context ctx(st);
    return add_argument(ctx, a);
}

ref register_singlets(module_state& st, call_args a) {
    context ctx(st);
    return add_group(ctx, a);
}

// The target name is compared with the group's own name first, so a group can register into itself
// and returns whatever its `__singlet__` returns. Otherwise the tree is searched, the result must
// be a group, that group's return is discarded, and `self` is returned.
ref register_singlet_for(module_state& st, call_args a) {
    context ctx(st);
    namespace p = singlet_for_param;
    PyObject* self = a[p::p_self];
    PyObject* target = a[p::p_singlets_object_name];
    PyObject* notations = a.varargs;

    // group.__singlet__(singlet_object_name, *notations, base=base, capture=capture,
    //                   helptext=helptext, required=required, default=default)
    auto forward = [&](PyObject* group) {
        // With our own `__singlet__`, the bound table is rebuilt in that method's layout: group as
        // self, plus name, base, capture, helptext, required and default.
        if (ctx.own(group, kind::singlets, st.s.singlet_m)) {
            PyObject* bound[singlet_param::p_count] = {};
            bound[singlet_param::p_self] = group;
            bound[singlet_param::p_name] = a[p::p_singlet_object_name];
            bound[singlet_param::p_base] = a[p::p_base];
            bound[singlet_param::p_capture] = a[p::p_capture];
            bound[singlet_param::p_helptext] = a[p::p_helptext];
            bound[singlet_param::p_required] = a[p::p_required];
            bound[singlet_param::p_default] = a[p::p_default];
            const recursion_guard guard(recursion_guard::binding_call);
            return add_argument(ctx, call_args{bound, notations});
        }
        // In the order of the keyword-only parameters.
        static_assert(p::p_count - p::p_base == 5);
        // The stack holds group, singlet name, the notations, then the five keyword values in
        // parameter order. nargs is n + 2 and counts the group as self. Example: one notation
        // gives 8 entries, 3 of them positional.
        const ref kwnames =
            ref::steal(PyTuple_Pack(5, st.s.base, st.s.capture, st.s.helptext, st.s.required, st.s.default_));
        const Py_ssize_t n = PyTuple_GET_SIZE(notations);
        std::vector<PyObject*> stack;
        stack.reserve(size_t(n) + 7);
        stack.push_back(group);
        stack.push_back(a[p::p_singlet_object_name]);
        for (Py_ssize_t i = 0; i < n; ++i) stack.push_back(PyTuple_GET_ITEM(notations, i));
        for (int i = p::p_base; i < p::p_count; ++i) stack.push_back(a[i]);
        return ctx.call_method(st.s.singlet_m, stack.data(), size_t(n + 2), kwnames.get());
    };

    {
        const ref own_name = get(ctx, self, kind::singlets, st.s.name);
        if (equal(ctx, own_name.get(), target)) return forward(self);
    }
    const ref found = lookup(ctx, self, target);
    if (found.get() != Py_None && ctx.is_group(found.get())) {
        forward(found.get());
        return ref::borrow(self);
    }
    raise_no_group(ctx, target);
}

ref register_singlets_for(module_state& st, call_args a) {
    context ctx(st);
    namespace p = singlets_for_param;
    PyObject* self = a[p::p_self];
    PyObject* target = a[p::p_parent_singlets_object_name];

    // group.__singlets__(child_singlets_object_name, group, helptext)
    auto forward = [&](PyObject* group) {
        // The target group is passed both as the group registered into and as the child's parent.
        if (ctx.own(group, kind::singlets, st.s.singlets_m)) {
            PyObject* bound[singlets_param::p_count] = {};
            bound[singlets_param::p_self] = group;
            bound[singlets_param::p_name] = a[p::p_child_singlets_object_name];
            bound[singlets_param::p_parent] = group;
            bound[singlets_param::p_helptext] = a[p::p_helptext];
            const recursion_guard guard(recursion_guard::binding_call);
            return add_group(ctx, call_args{bound, nullptr});
        }
        // The group appears twice: as the bound self, and as the parent argument.
        PyObject* args[] = {group, a[p::p_child_singlets_object_name], group, a[p::p_helptext]};
        return ctx.call_method(st.s.singlets_m, args, std::size(args));
    };

    {
        const ref own_name = get(ctx, self, kind::singlets, st.s.name);
        if (equal(ctx, own_name.get(), target)) return forward(self);
    }
    // Same resolution as in register_singlet_for: a found object that is None or not a group
    // raises RuntimeError.
    const ref found = lookup(ctx, self, target);
    if (found.get() != Py_None && ctx.is_group(found.get())) {
        forward(found.get());
        return ref::borrow(self);
    }
    raise_no_group(ctx, target);
}

}  // namespace tamsel::group
