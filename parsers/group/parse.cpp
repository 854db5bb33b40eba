// Parsing a whole group: a mapping by member name, or a tuple in a given
// order, with the group's automatic help.
//
// Written as the semantics read: every attribute read where they read it,
// every call made where they make it, through the context, which takes the
// direct route where that runs no code and forgets what it learnt at every
// door. Our own operations are called directly where the host would call
// exactly them.
#include "argument/parse.hpp"
#include "argument/singlet.hpp"
#include "group/lookup.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "reading/walk.hpp"

#include <vector>

namespace tamsel::group {

namespace {

using reading::context;
using reading::kind;

// `*reference` expanded, for a reference object that expands without
// running code; gone at the next door like everything learnt.
struct expansion final : reading::memo {
    explicit expansion(context& ctx) : ctx(ctx) {}
    void forget() noexcept override {
        ctx.retire(std::move(source));
        ctx.retire(std::move(objects));
    }
    context& ctx;
    ref source, objects;
};

// What our own parse of an argument found as its help trigger (the token
// after its notation, by capture type "single"), while nothing has run since:
// the argument's own parse finds the same when its capture type is "single".
struct remembered_trigger final : reading::memo {
    explicit remembered_trigger(context& ctx) : ctx(ctx) {}
    void forget() noexcept override {
        ctx.retire(std::move(member));
        ctx.retire(std::move(value));
    }
    context& ctx;
    ref member, value;
};

// The keyword-only defaults our `singlet.__parse__` binds (capture_type,
// raise_errors), read from the function while nothing runs.
struct parse_defaults final : reading::memo {
    explicit parse_defaults(context& ctx) : ctx(ctx) {}
    void forget() noexcept override {
        ctx.retire(std::move(fn));
        ctx.retire(std::move(capture));
        ctx.retire(std::move(raise_errors));
        known = false;
    }
    // False when they cannot be read without running code.
    bool of(PyObject* function) {
        if (!fn || fn.get() != function) {
            forget();
            fn = ref::borrow(function);
            known = plain_kwdefault(ctx.st, function, ctx.st.s.capture_type, capture) &&
                    plain_kwdefault(ctx.st, function, ctx.st.s.raise_errors, raise_errors);
        }
        return known;
    }
    context& ctx;
    ref fn, capture, raise_errors;
    bool known = false;
};

// The reference objects of one parse: the object handed to children, and
// the iterator taken from it to find out whether it was a one-shot one,
// which the first expansion uses rather than asking for another.
struct line {
    PyObject* reference;
    ref first;
};

// The host's words for f(*x) with x not iterable, f being `member.__parse__`.
[[noreturn]] void raise_not_iterable(context& ctx, PyObject* member, PyObject* reference) {
    ref method = ctx.attr(member, ctx.st.s.parse_m);
    ref qualname = ctx.optional_attr(method.get(), ctx.st.s.qualname);
    ref where = qualname ? ctx.str(qualname.get()) : ctx.str(method.get());
    ref module = ctx.optional_attr(method.get(), ctx.st.s.module_);
    if (module && module.get() != Py_None && !ctx.equal(module.get(), ctx.st.s.builtins)) {
        ref text = ctx.str(module.get());
        where = ref::steal(PyUnicode_FromFormat("%U.%U()", text.get(), where.get()));
    } else {
        where = ref::steal(PyUnicode_FromFormat("%U()", where.get()));
    }
    PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", where.get(),
                 Py_TYPE(reference)->tp_name);
    throw_error();
}

// member.__parse__(*reference): the expansion, made afresh for each call as
// the host makes it (kept only while nothing runs, where it runs nothing).
ref expand(context& ctx, PyObject* member, line& refs) {
    PyObject* reference = refs.reference;
    if (refs.first) {
        ref first = std::move(refs.first);
        return ctx.tuple_of(first.get());
    }
    expansion& memo = ctx.learnt<expansion>();
    if (memo.objects && memo.source.get() == reference) return memo.objects;
    if (reading::plain_sequence(reference)) {
        ref objects = PyTuple_CheckExact(reference)
                          ? ref::borrow(reference)
                          : ref::steal(PyTuple_New(PySequence_Fast_GET_SIZE(reference)));
        if (!PyTuple_CheckExact(reference)) {
            if (PyUnicode_Check(reference)) {
                objects = ctx.tuple_of(reference);
            } else {
                for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(reference); i < n; ++i)
                    PyTuple_SET_ITEM(objects.get(), i, Py_NewRef(PySequence_Fast_ITEMS(reference)[i]));
            }
        }
        memo.source = ref::borrow(reference);
        memo.objects = objects;
        return objects;
    }
    // Neither iterable nor a sequence (the host's own test, which runs no code).
    PyTypeObject* type = Py_TYPE(reference);
    const bool sequence = !PyDict_Check(reference) && type->tp_as_sequence && type->tp_as_sequence->sq_item;
    if (!type->tp_iter && !sequence) raise_not_iterable(ctx, member, reference);
    return ctx.tuple_of(reference);
}

// member.__parse__(*reference[, capture_type="single", raise_errors=False])
ref parse_argument(context& ctx, PyObject* member, line& refs, bool as_help_trigger) {
    module_state& st = ctx.st;
    // The method is looked up before the reference objects are expanded.
    const bool own = ctx.own(member, kind::singlet, st.s.parse_m);
    ref method = own ? ref{} : ctx.attr(member, st.s.parse_m);
    ref objects = expand(ctx, member, refs);
    if (own) {
        ref capture = ref::borrow(st.s.single), raise_errors = ref::borrow(Py_False);
        bool plain_call = as_help_trigger;
        if (!as_help_trigger) {
            parse_defaults& defaults = ctx.learnt<parse_defaults>();
            if (defaults.of(_PyType_Lookup(Py_TYPE(member), st.s.parse_m))) {
                capture = defaults.capture;
                raise_errors = defaults.raise_errors;
                plain_call = true;
            }
        }
        if (plain_call && !as_help_trigger && capture.get() == Py_None && raise_errors.get() == Py_True) {
            remembered_trigger& memo = ctx.learnt<remembered_trigger>();
            if (memo.member.get() == member) {
                ref own_capture;
                if (ref d = ctx.record(member, kind::singlet)) own_capture = reading::plain_get(d.get(), st.s.capture_type);
                if (own_capture && PyUnicode_CheckExact(own_capture.get()) &&
                    reading::exact_str_equal(own_capture.get(), st.s.single)) {
                    ref value = std::move(memo.value);
                    memo.forget();
                    return value;
                }
            }
        }
        // (an argument's parse descends into groups only through the
        // searches, which guard their own nesting)
        if (plain_call) return argument::parse_with(ctx, member, objects.get(), capture.get(), raise_errors.get());
        method = ctx.attr(member, st.s.parse_m);
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(objects.get());
    std::vector<PyObject*> args(size_t(n) + 2);
    for (Py_ssize_t i = 0; i < n; ++i) args[size_t(i)] = PyTuple_GET_ITEM(objects.get(), i);
    ref kwnames;
    if (as_help_trigger) {
        args[size_t(n)] = st.s.single;
        args[size_t(n) + 1] = Py_False;
        kwnames = ref::steal(PyTuple_Pack(2, st.s.capture_type, st.s.raise_errors));
    }
    return ctx.call(method.get(), args.data(), size_t(n), kwnames.get());
}

ref parse_group(context& ctx, PyObject* self, line& refs, PyObject* order);

// member.__parse__(reference) or member.__parse__(reference, order=order);
// `own` and `method` as found before the order was computed.
ref parse_child(context& ctx, PyObject* member, line& refs, PyObject* order, bool own, ref method) {
    PyObject* reference = refs.reference;
    module_state& st = ctx.st;
    if (own) {
        ref child_order = ref::borrow(order);
        if (child_order || plain_last_default(st, _PyType_Lookup(Py_TYPE(member), st.s.parse_m), child_order)) {
            const recursion_guard guard(recursion_guard::binding_call);
            line child{reference, {}};
            return parse_group(ctx, member, child, child_order.get());
        }
        method = ctx.attr(member, st.s.parse_m);
    }
    if (!order) {
        PyObject* args[] = {reference};
        return ctx.call(method.get(), args, 1);
    }
    PyObject* args[] = {reference, order};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.order));
    return ctx.call(method.get(), args, 1, kwnames.get());
}

// Shows the group's help screen and ends the process when a help notation
// follows the present argument `member` and the group's automatic help is on.
void help_trigger(context& ctx, PyObject* self, PyObject* member, line& refs) {
    module_state& st = ctx.st;
    {
        ref present = ctx.present(member);
        if (!ctx.truth(present.get())) return;
        ref auto_help = ctx.read(self, kind::singlets, st.s.auto_help);
        if (!ctx.truth(auto_help.get())) return;
        ref help_notations = ctx.read(self, kind::singlets, st.s.help_notations);
        if (!ctx.truth(help_notations.get())) return;
    }
    const unsigned before = ctx.epoch();
    ref trigger = parse_argument(ctx, member, refs, true);
    if (trigger.get() == Py_None) return;
    if (ctx.epoch() == before) {
        remembered_trigger& memo = ctx.learnt<remembered_trigger>();
        memo.forget();
        memo.member = ref::borrow(member);
        memo.value = trigger;
    }
    ref help_notations = ctx.read(self, kind::singlets, st.s.help_notations);
    if (!ctx.contains(help_notations.get(), trigger.get())) return;
    PyObject* args[] = {self, Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.exit));
    ctx.call_method(st.s.helptext_m, args, 1, kwnames.get());
}

[[noreturn]] void raise_parse(context& ctx, const char* head, PyObject* name, const char* tail) {
    ref text = ctx.str(name);
    ref message = ref::steal(PyUnicode_FromFormat("%s%U%s", head, text.get(), tail));
    raise_with(ctx.st.parse_error, message.get());
}

[[noreturn]] void raise_unknown(context& ctx, PyObject* name) {
    raise_parse(ctx, "no object with name ", name, " is registered in the collection pool.");
}

// self.__object__(name)
ref lookup(context& ctx, PyObject* self, PyObject* name) {
    module_state& st = ctx.st;
    if (ctx.own(self, kind::singlets, st.s.object_m)) {
        if (ref found = ctx.learnt<name_index>().find(self, name)) return found;
        const recursion_guard guard(recursion_guard::binding_call);
        return find_object(ctx, self, name);
    }
    PyObject* args[] = {self, name};
    return ctx.call_method(st.s.object_m, args, 2);
}

ref full_parse(context& ctx, PyObject* self, line& refs) {
    module_state& st = ctx.st;
    bool str_keys = true;
    ref collection = ctx.read(self, kind::singlets, st.s.collection);
    ref result = ref::steal(
        PyDict_CheckExact(collection.get()) ? _PyDict_NewPresized(PyDict_GET_SIZE(collection.get())) : PyDict_New());
    reading::live_walk walk(ctx, collection.get(), false);
    ref name, member;
    while (walk.next(name, member)) {
        ctx.step();
        ref value;
        if (ctx.is_argument(member.get())) {
            help_trigger(ctx, self, member.get(), refs);
            value = parse_argument(ctx, member.get(), refs, false);
        } else {
            const bool own = ctx.own(member.get(), kind::singlets, st.s.parse_m);
            ref method = own ? ref{} : ctx.attr(member.get(), st.s.parse_m);
            value = parse_child(ctx, member.get(), refs, nullptr, own, std::move(method));
        }
        ctx.store(result.get(), name.get(), value.get(), str_keys);
    }
    return result;
}

ref ordered_parse(context& ctx, PyObject* self, line& refs, PyObject* order) {
    module_state& st = ctx.st;
    ref out = ref::steal(PyList_New(0));
    ref it = ctx.iter(order);
    while (ref item = ctx.next(it.get())) {
        ctx.step();
        if (ctx.is_instance(item.get(), reinterpret_cast<PyObject*>(&PyTuple_Type))) {
            ref zero = ref::steal(PyLong_FromLong(0));
            ref name = ctx.item(item.get(), zero.get());
            ref member = lookup(ctx, self, name.get());
            if (member.get() == Py_None) raise_unknown(ctx, name.get());
            if (!ctx.is_group(member.get()))
                raise_parse(ctx, "object with name ", name.get(),
                            " is not a singlets object, a tuple structure is not necessary.");
            const bool own = ctx.own(member.get(), kind::singlets, st.s.parse_m);
            ref method = own ? ref{} : ctx.attr(member.get(), st.s.parse_m);
            ref one = ref::steal(PyLong_FromLong(1));
            ref child_order = ctx.slice(item.get(), one.get(), nullptr);
            ref value = parse_child(ctx, member.get(), refs, child_order.get(), own, std::move(method));
            check_int(PyList_Append(out.get(), value.get()));
            continue;
        }
        ref member = lookup(ctx, self, item.get());
        if (member.get() == Py_None) raise_unknown(ctx, item.get());
        if (ctx.is_argument(member.get())) {
            help_trigger(ctx, self, member.get(), refs);
            ref value = parse_argument(ctx, member.get(), refs, false);
            check_int(PyList_Append(out.get(), value.get()));
            continue;
        }
        raise_parse(ctx, "singlets object with name ", item.get(),
                    " cannot be parsed fully as order is being used. Instead of providing just the name of the "
                    "singlets object, provide a tuple, where the first element is the singlet's object name and all "
                    "other elements represent the order of that particular singlets object.");
    }
    return ref::steal(PyList_AsTuple(out.get()));
}

ref parse_group(context& ctx, PyObject* self, line& refs, PyObject* order) {
    if (!order || !ctx.truth(order)) return full_parse(ctx, self, refs);
    return ordered_parse(ctx, self, refs, order);
}

}  // namespace

ref parse(module_state& st, call_args a) {
    context ctx(st);
    // A one-shot iterator would be used up by the first member: its items
    // are taken once. Anything else is handed on as it is.
    PyObject* reference = a[1];
    ref kept = ref::borrow(reference);
    line refs{reference, {}};
    if (!PyList_CheckExact(reference) && !PyTuple_CheckExact(reference) && !PyUnicode_CheckExact(reference)) {
        ref iter_entry = ctx.optional_attr(reinterpret_cast<PyObject*>(Py_TYPE(reference)), st.s.iter_m);
        if (iter_entry && !ctx.is_instance(reference, reinterpret_cast<PyObject*>(&PyList_Type)) &&
            !ctx.is_instance(reference, reinterpret_cast<PyObject*>(&PyTuple_Type))) {
            ref it = ctx.iter(reference);
            if (it.get() == reference) {
                kept = ctx.tuple_of(reference);
                refs.reference = kept.get();
            } else {
                refs.first = std::move(it);
            }
        }
    }
    return parse_group(ctx, a[0], refs, a[2]);
}

}  // namespace tamsel::group
