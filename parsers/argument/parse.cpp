// Parsing one argument: its value for each capture type, with the boundaries
// given by the reference objects.
#include "argument/parse.hpp"

#include "argument/search.hpp"
#include "argument/singlet.hpp"
#include "module/errors.hpp"

namespace tamsel::argument {

using reading::context;
using reading::kind;

namespace {

// "'" + str(self.__notation__) + "' " + tail
[[noreturn]] void raise_expects(context& ctx, PyObject* self, const char* tail) {
    // Builds, e.g., "'-x' expects a value." from the current notation, read each time it is
    // raised.
    ref notation = ctx.notation(self);
    ref text = ctx.str(notation.get());
    ref message = ref::steal(PyUnicode_FromFormat("'%U' %s", text.get(), tail));
    raise_with(ctx.st.parse_error, message.get());
}

ref one(context&) { return ref::steal(PyLong_FromLong(1)); }

// The value is the token right after the argument's own position: at index 0 in ["-x", "5"], that
// is "5". It is missing when there is no such token, or when value_in_reference finds it among the
// objects.
ref parse_single(context& ctx, PyObject* self, PyObject* objects, PyObject* raise_errors) {
    module_state& st = ctx.st;
    // With no reference objects there is no boundary, so it raises or gives None, as raise_errors
    // says.
    if (PyTuple_GET_SIZE(objects) == 0) {
        if (ctx.truth(raise_errors))
            raise_with(st.parse_error, "a reference is required for parsing capture-type='single'.");
        return py_none();
    }
    ref index = ctx.index(self);
    ref position = ctx.add(index.get(), one(ctx).get());
    ref list = ctx.read(self, kind::singlet, st.s.reference);
    ref candidate = ctx.optional_item(list.get(), position.get());
    if (candidate && !value_in_reference(ctx, objects, candidate.get())) return candidate;
    if (ctx.truth(raise_errors)) raise_expects(ctx, self, "expects a value.");
    return py_none();
}

// min(indices), as the host's min() picks it.
ref smallest(context& ctx, PyObject* indices) {
    ref it = ctx.iter(indices);
    ref best = ctx.next(it.get());
    if (!best) {
        PyErr_SetString(PyExc_ValueError, "min() arg is an empty sequence");
        throw_error();
    }
    while (ref item = ctx.next(it.get()))
        if (ctx.compare(item.get(), best.get(), Py_LT)) best = std::move(item);
    return best;
}

// The values run from just after the argument's position to the nearest object position after it,
// or to the end of the list. For ["-x", "a", "b", "-y"] with the end at 3, they are "a" and "b".
ref parse_auto(context& ctx, PyObject* self, PyObject* objects, PyObject* raise_errors) {
    module_state& st = ctx.st;
    if (PyTuple_GET_SIZE(objects) == 0 && ctx.truth(raise_errors))
        raise_with(st.parse_error, "a reference is required for parsing capture-type='auto'.");
    ref end;
    bool found_end = false;
    {
        ref index = ctx.index(self);
        // The learnt index answers only while the class's own __indices_of_reference__ is in
        // place. When it cannot answer, the general search runs; found_end is set only when it
        // gave an end.
        if (ctx.own_class_entry(st.singlet, st.s.indices_of_reference_m) &&
            ctx.learnt<search_index>().first_after(objects, index.get(), end)) {
            found_end = bool(end);
        } else {
            ref indices = indices_of_reference(ctx, objects, index.get());
            if (ctx.truth(indices.get())) {
                end = smallest(ctx, indices.get());
                found_end = true;
            }
        }
    }
    if (!found_end) {
        ref list = ctx.read(self, kind::singlet, st.s.reference);
        // With no later object, the end is the list's length, so the values run to its end.
        end = ref::steal(PyLong_FromSsize_t(ctx.size(list.get())));
    }
    // The list and index are read again after the search, which may have run code.
    ref list = ctx.read(self, kind::singlet, st.s.reference);
    ref index = ctx.index(self);
    ref start = ctx.add(index.get(), one(ctx).get());
    ref values = ctx.slice(list.get(), start.get(), end.get());
    // This raises even when raise_errors is false.
    if (ctx.size(values.get()) == 0) raise_expects(ctx, self, "expects atleast one value.");
    if (ctx.is_iterable(values.get()) && !ctx.is_instance(values.get(), reinterpret_cast<PyObject*>(&PyUnicode_Type))) {
        // Several values become a tuple; exactly one is returned as the item itself. A
        // non-iterable or str slice is returned as it is.
        if (ctx.size(values.get()) > 1) return ctx.tuple_of(values.get());
        ref zero = ref::steal(PyLong_FromLong(0));
        return ctx.item(values.get(), zero.get());
    }
    return values;
}

}  // namespace

// An absent argument gives its default, or None when it has none. A present one answers by capture
// type: boolean gives the presence, single and auto parse the reference, and any other type gives
// None.
ref parse_with(context& ctx, PyObject* self, PyObject* objects, PyObject* capture_type, PyObject* raise_errors) {
    module_state& st = ctx.st;
    ref capture = ref::borrow(capture_type);
    // Reading a plain record runs nothing, so its capture type may be read
    // once it matters (a present argument), as long as nothing runs in
    // between: the presence is then a bool, tested without a door.
    bool deferred = false;
    if (capture.get() == Py_None) {
        if (ctx.record(self, kind::singlet))
            deferred = true;
        else
            capture = ctx.read(self, kind::singlet, st.s.capture_type);
    }
    {
        ref present = ctx.present(self);
        // A presence that is not a plain bool may run code when tested for truth, so the capture
        // type is read before that test.
        if (deferred && !PyBool_Check(present.get())) {
            capture = ctx.read(self, kind::singlet, st.s.capture_type);
            deferred = false;
        }
        if (!ctx.truth(present.get())) {
            // hasattr(self, "default"), then self.default
            if (ref d = ctx.record(self, kind::singlet)) {
                ref value = reading::plain_get(d.get(), st.s.default_);
                return value ? ctx.keep(std::move(value)) : py_none();
            }
            // Otherwise the attribute is looked up twice, as hasattr and then getattr would look
            // it up.
            if (!ctx.optional_attr(self, st.s.default_)) return py_none();
            return ctx.attr(self, st.s.default_);
        }
    }
    if (deferred) capture = ctx.read(self, kind::singlet, st.s.capture_type);
    if (ctx.equal(capture.get(), st.s.boolean)) return ctx.present(self);
    if (ctx.equal(capture.get(), st.s.single)) return parse_single(ctx, self, objects, raise_errors);
    if (ctx.equal(capture.get(), st.s.auto_)) return parse_auto(ctx, self, objects, raise_errors);
    return py_none();
}

// The positional varargs are the reference objects whose positions bound the values.
ref parse(module_state& st, call_args a) {
    context ctx(st);
    namespace p = parse_param;
    return parse_with(ctx, a[p::p_self], a.varargs, a[p::p_capture_type], a[p::p_raise_errors]);
}

}  // namespace tamsel::argument
