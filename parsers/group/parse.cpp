// Parsing a whole group: a mapping by member name, or a tuple in a given
// order, with the group's automatic help.
//
// One implementation serves every tree. Reads go straight to instance dicts
// and operations are called directly wherever that is exactly what the
// generic protocol would do and no Python code can run; everything else goes
// through the generic protocol and is reported to the parse context, which
// then forgets whatever it had read (the expansion of the reference objects,
// the search index over them, the name index for the order).
#include "argument/parse.hpp"
#include "argument/singlet.hpp"
#include "group/lookup.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/records.hpp"

#include <optional>
#include <vector>

namespace tamsel::group {

namespace {

using argument::plain_kind;
using argument::search_index;

// What the help trigger reads of a group, in the order it reads it.
struct group_settings {
    PyObject* group = nullptr;
    ref auto_help;
    ref help_notations;
};

class parse_context {
public:
    // `first` is an iterator over `reference` already taken (to find out
    // whether it was a one-shot iterator): the first expansion uses it.
    parse_context(module_state& st, PyObject* reference, ref first)
        : st(st), reference_(ref::borrow(reference)), first_(std::move(first)) {}

    module_state& st;

    PyObject* reference() const { return reference_.get(); }

    // The reference objects expanded for `member.__parse__(*reference)`.
    search_index& refs(PyObject* member) {
        if (index_ && plain_container(reference_.get())) return *index_;
        ref expanded;
        PyObject* r = reference_.get();
        if (PyTuple_CheckExact(r)) {
            expanded = reference_;
        } else {
            if (!Py_TYPE(r)->tp_iter && !PySequence_Check(r)) {
                // The host's own words for f(*x) with x not iterable.
                ref method = get_attr(member, st.s.parse_m);
                ref where = ref::steal(_PyObject_FunctionStr(method.get()));
                PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", where.get(),
                             Py_TYPE(r)->tp_name);
                throw_error();
            }
            expanded = ref::steal(PySequence_Tuple(first_ ? first_.get() : r));
            first_.reset();
            if (!plain_container(r)) python_ran();
        }
        reader_.reset();
        index_.emplace(st, expanded.get(), true);
        return *index_;
    }

    // Python code may have run.
    void python_ran() {
        ++epoch_;
        kinds_ = argument::kind_cache{};
        if (!index_) return;
        if (plain_container(reference_.get()) && !PyList_Check(reference_.get())) {
            index_->python_ran();
        } else {
            reader_.reset();
            index_.reset();
        }
    }

    unsigned epoch() const { return epoch_; }

    // Whether expanding the reference objects runs no Python code.
    bool expands_plainly() const { return plain_container(reference_.get()); }

    // The reader of the argument being parsed; kept while the same member is
    // parsed (help trigger, then value) with the same expansion.
    argument::member_reader& reader(PyObject* member, search_index& refs) {
        if (!reader_) {
            reader_.emplace(st, member, refs);
            reader_member_ = ref::borrow(member);
        } else if (reader_->self() != member || reader_->index() != &refs) {
            reader_->rebind(member, refs);
            reader_member_ = ref::borrow(member);
        }
        return *reader_;
    }

    // The group's `auto_help` and `help_notations` when it is plain, read
    // once while no Python code runs; NULL for any other group.
    const group_settings* settings(PyObject* group) {
        if (settings_.group != group || settings_epoch_ != epoch_) {
            settings_ = group_settings{};
            ref d = plain_attrs(group, plain_kind::singlets);
            if (!d) return nullptr;
            ref auto_help = plain_get(d.get(), st.s.auto_help);
            ref help_notations = plain_get(d.get(), st.s.help_notations);
            if (!auto_help || !help_notations) return nullptr;
            settings_ = group_settings{group, auto_help, help_notations};
            settings_epoch_ = epoch_;
        }
        return &settings_;
    }

    // The keyword-only defaults of our `singlet.__parse__`, read once while
    // no Python code runs.
    bool parse_defaults(ref& capture, ref& raise_errors) {
        if (defaults_epoch_ != epoch_ || !capture_default_) {
            PyObject* fn = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(st.singlet), st.s.parse_m);
            capture_default_.reset();
            raise_default_.reset();
            if (!plain_kwdefault(st, fn, st.s.capture_type, capture_default_) ||
                !plain_kwdefault(st, fn, st.s.raise_errors, raise_default_)) {
                capture_default_.reset();
                return false;
            }
            defaults_epoch_ = epoch_;
        }
        capture = capture_default_;
        raise_errors = raise_default_;
        return true;
    }

    // A reader of the plain attributes of `o` (an argument or a group), or
    // empty when they must be read through the generic protocol.
    ref plain_attrs(PyObject* o, plain_kind want) {
        if (argument::plain_kind_of(st, o, kinds_) != want) return {};
        return plain_dict(o);
    }

    // Verdicts about classes, kept until Python code may have run.
    argument::kind_cache& kinds() { return kinds_; }

    // The help trigger's value for `member`, a token, computed by our own
    // parse of it; kept while nothing runs, since the argument's own parse
    // with capture type "single" finds the same token.
    void remember_trigger(PyObject* member, const search_index& refs, ref value) {
        trigger_ = {ref::borrow(member), std::move(value), &refs, refs.epoch(), epoch_};
    }
    ref remembered_trigger(PyObject* member, const search_index& refs) {
        ref out;
        if (trigger_.member.get() == member && trigger_.refs == &refs && trigger_.refs_epoch == refs.epoch() &&
            trigger_.epoch == epoch_)
            out = std::move(trigger_.value);
        trigger_ = {};
        return out;
    }


private:
    // Expanding these runs no Python code: the built-in sequences, and
    // subclasses of list and tuple that keep their iteration and length.
    static bool plain_container(PyObject* r) {
        if (PyTuple_CheckExact(r) || PyList_CheckExact(r) || PyUnicode_CheckExact(r)) return true;
        PyTypeObject* base = PyList_Check(r) ? &PyList_Type : PyTuple_Check(r) ? &PyTuple_Type : nullptr;
        PyTypeObject* type = Py_TYPE(r);
        return base && type->tp_iter == base->tp_iter && type->tp_as_sequence &&
               type->tp_as_sequence->sq_length == base->tp_as_sequence->sq_length;
    }

    ref reference_;
    ref first_;
    std::optional<search_index> index_;
    argument::kind_cache kinds_;
    unsigned epoch_ = 0;
    std::optional<argument::member_reader> reader_;
    ref reader_member_;
    group_settings settings_;
    unsigned settings_epoch_ = ~0U;
    ref capture_default_, raise_default_;
    unsigned defaults_epoch_ = ~0U;
    struct {
        ref member, value;
        const search_index* refs = nullptr;
        unsigned refs_epoch = 0, epoch = 0;
    } trigger_;
};

// Reads one attribute of `o`: straight from its dict when plain, through
// the generic protocol otherwise (reported to the context).
ref read(parse_context& ctx, PyObject* o, plain_kind kind, PyObject* name) {
    if (ref d = ctx.plain_attrs(o, kind))
        if (ref v = plain_get(d.get(), name)) return v;
    ref v = get_attr(o, name);
    ctx.python_ran();
    return v;
}

bool truth(parse_context& ctx, PyObject* o) {
    if (PyBool_Check(o)) return o == Py_True;
    const bool t = truthy(o);
    if (!plain_truth(o)) ctx.python_ran();
    return t;
}

// isinstance(o, cls) for one of our classes, noting when finding out may
// have run code (an object whose `__class__` is not simply its type).
bool is_instance_of(parse_context& ctx, PyObject* o, PyObject* cls) {
    if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(cls))) return true;
    if (argument::class_is_type(ctx.st, o) && Py_IS_TYPE(cls, &PyType_Type)) return false;
    const bool plain = argument::plainly_foreign(ctx.st, o);
    const bool yes = is_instance(o, cls);
    if (!plain) ctx.python_ran();
    return yes;
}

bool is_argument(parse_context& ctx, PyObject* o) { return is_instance_of(ctx, o, ctx.st.singlet); }
bool is_group(parse_context& ctx, PyObject* o) { return is_instance_of(ctx, o, ctx.st.singlets); }

// Our own `__parse__` of `cls` when `o.__parse__` resolves to it.
PyObject* own_parse(parse_context& ctx, PyObject* o, plain_kind kind) {
    if (!argument::own_operation(ctx.st, o, kind, ctx.st.s.parse_m, ctx.kinds())) return nullptr;
    PyObject* cls = kind == plain_kind::singlet ? ctx.st.singlet : ctx.st.singlets;
    return _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), ctx.st.s.parse_m);
}

// member.__parse__(*reference[, capture_type="single", raise_errors=False])
ref parse_argument(parse_context& ctx, PyObject* member, bool as_help_trigger) {
    module_state& st = ctx.st;
    search_index& refs = ctx.refs(member);
    argument::member_reader& reader = ctx.reader(member, refs);
    if (reader.own(st.s.parse_m)) {
        ref capture, raise_errors;
        if (as_help_trigger) {
            capture = ref::borrow(st.s.single);
            raise_errors = ref::borrow(Py_False);
        } else if (!ctx.parse_defaults(capture, raise_errors)) {
            capture.reset();
        }
        if (capture) {
            const unsigned before = refs.epoch();
            if (!as_help_trigger && capture.get() == Py_None && raise_errors.get() == Py_True) {
                // The help trigger just found the token after the argument,
                // which is its value when its capture type is "single".
                if (ref token = ctx.remembered_trigger(member, refs)) {
                    ref own_capture = reader.get(st.s.capture_type, st.s.capture_type);
                    if (refs.epoch() == before && PyUnicode_CheckExact(own_capture.get()) &&
                        exact_str_equal(own_capture.get(), st.s.single))
                        return token;
                }
            }
            ref value = argument::parse_with(st, reader, refs, capture.get(), raise_errors.get());
            if (refs.epoch() != before) ctx.python_ran();
            if (as_help_trigger && refs.epoch() == before && value.get() != Py_None)
                ctx.remember_trigger(member, refs, value);
            return value;
        }
    }
    const Py_ssize_t n = refs.size();
    std::vector<PyObject*> stack(size_t(n) + 3);
    stack[0] = member;
    for (Py_ssize_t i = 0; i < n; ++i) stack[size_t(i) + 1] = PyTuple_GET_ITEM(refs.objects(), i);
    ref kwnames;
    if (as_help_trigger) {
        stack[size_t(n) + 1] = st.s.single;
        stack[size_t(n) + 2] = Py_False;
        kwnames = ref::steal(PyTuple_Pack(2, st.s.capture_type, st.s.raise_errors));
    }
    ref keep = ref::borrow(refs.objects());
    ref value = ref::steal(PyObject_VectorcallMethod(st.s.parse_m, stack.data(), size_t(n) + 1, kwnames.get()));
    ctx.python_ran();
    return value;
}

// Shows the group's help screen and ends the process when a help notation
// follows the present argument `member` and the group's automatic help is on.
void help_trigger(parse_context& ctx, PyObject* self, PyObject* member) {
    module_state& st = ctx.st;
    auto help_notations = [&] {
        if (const group_settings* plain = ctx.settings(self)) return plain->help_notations;
        ref v = get_attr(self, st.s.help_notations);
        ctx.python_ran();
        return v;
    };
    {
        // The reference objects are only expanded where an argument is
        // parsed, so presence is read without the member's reader.
        ref present;
        if (ctx.expands_plainly())
            present = ctx.reader(member, ctx.refs(member)).get(st.s.ispresent, st.s.present_p);
        else if (ref d = ctx.plain_attrs(member, plain_kind::singlet))
            present = plain_get(d.get(), st.s.ispresent);
        if (!present) {
            present = get_attr(member, st.s.present_p);
            ctx.python_ran();
        }
        if (!truth(ctx, present.get())) return;
        ref auto_help;
        if (const group_settings* plain = ctx.settings(self)) {
            auto_help = plain->auto_help;
        } else {
            auto_help = get_attr(self, st.s.auto_help);
            ctx.python_ran();
        }
        if (!truth(ctx, auto_help.get())) return;
        if (!truth(ctx, help_notations().get())) return;
    }
    ref trigger = parse_argument(ctx, member, true);
    // Nothing usable after the argument never asks for help (a str of help
    // notations would otherwise answer `None in "-h"` with a TypeError).
    if (trigger.get() == Py_None) return;
    ref notations = help_notations();
    // Exact strs compare without running code; an item of another type
    // (a str subclass with its own __eq__) may run any.
    int hit = plain_contains(notations.get(), trigger.get());
    if (hit < 0) {
        hit = contains(notations.get(), trigger.get());
        ctx.python_ran();
    }
    if (!hit) return;
    PyObject* args[] = {Py_True};
    ref kwnames = ref::steal(PyTuple_Pack(1, st.s.exit));
    call_method(self, st.s.helptext_m, args, kwnames.get());
    // A help screen that returns (a replaced hook) may have changed anything.
    ctx.python_ran();
}

[[noreturn]] void raise_parse(module_state& st, const char* head, PyObject* name, const char* tail) {
    ref text = str_of(name);
    ref message = ref::steal(PyUnicode_FromFormat("%s%U%s", head, text.get(), tail));
    raise_with(st.parse_error, message.get());
}

[[noreturn]] void raise_unknown(module_state& st, PyObject* name) {
    raise_parse(st, "no object with name ", name, " is registered in the collection pool.");
}

ref parse_group_with(parse_context& ctx, PyObject* self, PyObject* order);

// member.__parse__(reference) or member.__parse__(reference, order=order)
ref parse_child(parse_context& ctx, PyObject* member, PyObject* order) {
    module_state& st = ctx.st;
    if (PyObject* fn = own_parse(ctx, member, plain_kind::singlets)) {
        ref child_order = ref::borrow(order);
        if (child_order || plain_last_default(st, fn, child_order)) {
            const recursion_guard guard(recursion_guard::binding_call);
            return parse_group_with(ctx, member, child_order.get());
        }
    }
    ref value;
    if (!order) {
        PyObject* args[] = {ctx.reference()};
        value = call_method(member, st.s.parse_m, args);
    } else {
        PyObject* args[] = {ctx.reference(), order};
        ref kwnames = ref::steal(PyTuple_Pack(1, st.s.order));
        value = call_method(member, st.s.parse_m, args, kwnames.get());
    }
    ctx.python_ran();
    return value;
}

// self.__object__(name)
ref lookup(parse_context& ctx, PyObject* self, PyObject* name) {
    module_state& st = ctx.st;
    if (PyUnicode_CheckExact(name) &&
        argument::own_operation(st, self, plain_kind::singlets, st.s.object_m, ctx.kinds())) {
        reading::context rctx(st);
        return find_object(rctx, self, name);
    }
    PyObject* args[] = {name};
    ref found = call_method(self, st.s.object_m, args);
    ctx.python_ran();
    return found;
}

// The names and members of the group's collection, as one tuple of
// alternating name and member.
ref collection_items(parse_context& ctx, PyObject* self) {
    ref collection = read(ctx, self, plain_kind::singlets, ctx.st.s.collection);
    if (PyDict_CheckExact(collection.get())) {
        const Py_ssize_t n = PyDict_GET_SIZE(collection.get());
        ref out = ref::steal(PyTuple_New(2 * n));
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0, i = 0;
        while (i < n && PyDict_Next(collection.get(), &pos, &key, &value)) {
            PyTuple_SET_ITEM(out.get(), 2 * i, Py_NewRef(key));
            PyTuple_SET_ITEM(out.get(), 2 * i + 1, Py_NewRef(value));
            ++i;
        }
        return out;
    }
    ref view = ref::steal(PyObject_CallMethod(collection.get(), "items", nullptr));
    ref items = ref::steal(PySequence_Tuple(view.get()));
    ctx.python_ran();
    const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
    ref out = ref::steal(PyTuple_New(2 * n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        ref pair = ref::steal(PySequence_Tuple(PyTuple_GET_ITEM(items.get(), i)));
        if (PyTuple_GET_SIZE(pair.get()) != 2) {
            PyErr_SetString(PyExc_ValueError, "collection items must be (name, member) pairs");
            throw_error();
        }
        PyTuple_SET_ITEM(out.get(), 2 * i, Py_NewRef(PyTuple_GET_ITEM(pair.get(), 0)));
        PyTuple_SET_ITEM(out.get(), 2 * i + 1, Py_NewRef(PyTuple_GET_ITEM(pair.get(), 1)));
    }
    return out;
}

inline void poll_signals(Py_ssize_t step) {
    if ((step & 0x3ff) == 0x3ff && PyErr_CheckSignals() < 0) throw_error();
}

ref full_parse(parse_context& ctx, PyObject* self) {
    ref items = collection_items(ctx, self);
    ref result = ref::steal(_PyDict_NewPresized(PyTuple_GET_SIZE(items.get()) / 2));
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(items.get()) / 2; i < n; ++i) {
        poll_signals(i);
        PyObject* name = PyTuple_GET_ITEM(items.get(), 2 * i);
        PyObject* member = PyTuple_GET_ITEM(items.get(), 2 * i + 1);
        ref value;
        if (is_argument(ctx, member)) {
            help_trigger(ctx, self, member);
            value = parse_argument(ctx, member, false);
        } else {
            value = parse_child(ctx, member, nullptr);
        }
        check_int(PyDict_SetItem(result.get(), name, value.get()));
        // Storing under a key of another type runs its __hash__ and __eq__.
        if (!PyUnicode_CheckExact(name)) ctx.python_ran();
    }
    return result;
}

ref ordered_parse(parse_context& ctx, PyObject* self, PyObject* order) {
    module_state& st = ctx.st;
    ref out = ref::steal(PyList_New(0));
    const bool plain_order = PyTuple_CheckExact(order) || PyList_CheckExact(order);
    ref it = ref::steal(PyObject_GetIter(order));
    Py_ssize_t step = 0;
    while (ref item = ref::steal_or_null(PyIter_Next(it.get()))) {
        poll_signals(step++);
        if (!plain_order) ctx.python_ran();
        if (PyTuple_Check(item.get())) {
            ref name = ref::steal(PySequence_GetItem(item.get(), 0));
            ref child_order = ref::steal(PyTuple_GetSlice(item.get(), 1, PyTuple_GET_SIZE(item.get())));
            if (!PyTuple_CheckExact(item.get())) ctx.python_ran();
            ref member = lookup(ctx, self, name.get());
            if (member.get() == Py_None) raise_unknown(st, name.get());
            if (!is_group(ctx, member.get()))
                raise_parse(st, "object with name ", name.get(),
                            " is not a singlets object, a tuple structure is not necessary.");
            ref value = parse_child(ctx, member.get(), child_order.get());
            check_int(PyList_Append(out.get(), value.get()));
            continue;
        }
        ref member = lookup(ctx, self, item.get());
        if (member.get() == Py_None) raise_unknown(st, item.get());
        if (is_argument(ctx, member.get())) {
            help_trigger(ctx, self, member.get());
            ref value = parse_argument(ctx, member.get(), false);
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

ref parse_group_with(parse_context& ctx, PyObject* self, PyObject* order) {
    if (!order || !truth(ctx, order)) return full_parse(ctx, self);
    return ordered_parse(ctx, self, order);
}

}  // namespace

ref parse(module_state& st, call_args a) {
    PyObject* self = a[0];
    ref reference = ref::borrow(a[1]);
    // A one-shot iterator would be used up by the first member; take its
    // items once so every member sees the same reference objects. Anything
    // else is handed on as it is.
    PyObject* r = reference.get();
    ref first;
    if (!PyList_CheckExact(r) && !PyTuple_CheckExact(r) && !PyUnicode_CheckExact(r) && Py_TYPE(r)->tp_iter) {
        first = ref::steal(PyObject_GetIter(r));
        if (first.get() == r) {
            reference = ref::steal(PySequence_Tuple(first.get()));
            first.reset();
        }
    }
    parse_context ctx(st, reference.get(), std::move(first));
    return parse_group_with(ctx, self, a[2]);
}

}  // namespace tamsel::group
