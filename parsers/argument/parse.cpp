// Parsing one argument: its value for each capture type, with the boundaries
// given by the reference objects.
#include "argument/parse.hpp"

#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/records.hpp"

namespace tamsel::argument {

ref member_reader::get(PyObject* plain, PyObject* property, PyObject* fallback) {
    if (PyObject* d = dict()) {
        for (size_t i = 0; i < memo_size_; ++i)
            if (memo_[i].name == plain) return memo_[i].value ? memo_[i].value : ref::borrow(fallback);
        ref v = plain_get(d, plain);
        if (v || fallback) {
            if (memo_size_ < memo_.size()) memo_[memo_size_++] = entry{plain, v};
            return v ? v : ref::borrow(fallback);
        }
    }
    ref v = get_attr(self_, property);
    index_->python_ran();
    return v;
}

ref member_reader::get_optional(PyObject* name) {
    if (PyObject* d = dict()) return plain_get(d, name);
    ref v = get_optional_attr(self_, name);
    index_->python_ran();
    return v;
}

bool member_reader::truth(PyObject* o) {
    if (PyBool_Check(o)) return o == Py_True;
    const bool t = truthy(o);
    if (!plain_truth(o)) index_->python_ran();
    return t;
}

bool member_reader::same(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return exact_str_equal(a, b);
    const bool e = equals(a, b);
    index_->python_ran();
    return e;
}

void member_reader::touched(PyObject* list) {
    if (!PyList_CheckExact(list) && !PyTuple_CheckExact(list) && !PyUnicode_CheckExact(list)) index_->python_ran();
}

bool member_reader::own(PyObject* name) {
    if (!dict()) return !instance_dict(self_) && kind_ == plain_kind::singlet;
    for (size_t i = 0; i < memo_size_; ++i)
        if (memo_[i].name == name) return !memo_[i].value;
    ref v = plain_get(dict_.get(), name);
    if (memo_size_ < memo_.size()) memo_[memo_size_++] = entry{name, v};
    return !v;
}

PyObject* member_reader::dict() {
    if (epoch_ != index_->epoch()) {
        epoch_ = index_->epoch();
        forget();
        if (const search_index::seen_argument* seen = index_->seen(self_)) {
            // Read while building the index, with nothing run since.
            kind_ = plain_kind::singlet;
            dict_ = seen->dict;
            memo_[memo_size_++] = entry{st_.s.ispresent, seen->present};
            if (seen->has_index) memo_[memo_size_++] = entry{st_.s.index_in_ref, seen->index};
            return dict_.get();
        }
        kind_ = plain_kind_of(st_, self_, index_->kinds());
        dict_ = kind_ == plain_kind::singlet ? plain_dict(self_) : ref{};
    }
    return dict_.get();
}

namespace {

using self_reader = member_reader;

[[noreturn]] void raise_expects(module_state& st, self_reader& self, const char* tail) {
    ref notation = self.get(st.s.notation_in_ref, st.s.notation_p, st.s.empty);
    ref text = str_of(notation.get());
    ref message = ref::steal(PyUnicode_FromFormat("'%U' %s", text.get(), tail));
    raise_with(st.parse_error, message.get());
}

// index + 1 as the host computes it.
ref next_position(PyObject* index) {
    if (PyLong_CheckExact(index)) {
        const Py_ssize_t i = PyLong_AsSsize_t(index);
        if (!(i == -1 && PyErr_Occurred()) && i < PY_SSIZE_T_MAX) return ref::steal(PyLong_FromSsize_t(i + 1));
        PyErr_Clear();
    }
    ref one = ref::steal(PyLong_FromLong(1));
    return ref::steal(PyNumber_Add(index, one.get()));
}

// A slice bound (an exact int) clamped into [0, n] as the host's slicing
// clamps it.
Py_ssize_t slice_bound(PyObject* v, Py_ssize_t n) {
    int overflow = 0;
    long long i = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow) return overflow < 0 ? 0 : n;
    if (i < 0) i += n;
    return i < 0 ? 0 : i > n ? n : Py_ssize_t(i);
}

ref parse_single(module_state& st, self_reader& self, search_index& refs, bool raise_errors) {
    if (refs.size() == 0) {
        if (raise_errors) raise_with(st.parse_error, "a reference is required for parsing capture-type='single'.");
        return py_none();
    }
    ref candidate;
    {
        ref list = self.get(st.s.reference, st.s.reference);
        ref index = self.get(st.s.index_in_ref, st.s.index_p, st.minus_one);
        ref next = next_position(index.get());
        if (PyList_CheckExact(list.get()) && PyLong_CheckExact(next.get())) {
            // list[next] with the host's negative indexing, without raising.
            Py_ssize_t i = PyLong_AsSsize_t(next.get());
            if (i == -1 && PyErr_Occurred()) PyErr_Clear(), i = PY_SSIZE_T_MAX;
            const Py_ssize_t n = PyList_GET_SIZE(list.get());
            if (i < 0 && i != PY_SSIZE_T_MAX) i += n;
            if (i >= 0 && i < n) candidate = ref::borrow(PyList_GET_ITEM(list.get(), i));
        } else {
            candidate = ref::steal_or_null(PyObject_GetItem(list.get(), next.get()));
            self.touched(list.get());
            if (!candidate) {
                if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw_error();
                PyErr_Clear();
            }
        }
    }
    if (candidate && !refs.value_in(candidate.get())) return candidate;
    if (raise_errors) raise_expects(st, self, "expects a value.");
    return py_none();
}

ref parse_auto(module_state& st, self_reader& self, search_index& refs, bool raise_errors) {
    if (refs.size() == 0 && raise_errors)
        raise_with(st.parse_error, "a reference is required for parsing capture-type='auto'.");
    ref end;
    if (refs.size()) {
        ref index = self.get(st.s.index_in_ref, st.s.index_p, st.minus_one);
        end = refs.first_after(index.get());
    }
    ref list = self.get(st.s.reference, st.s.reference);
    ref index = self.get(st.s.index_in_ref, st.s.index_p, st.minus_one);
    ref start = next_position(index.get());
    if (PyList_CheckExact(list.get()) && PyLong_CheckExact(start.get()) && (!end || PyLong_CheckExact(end.get()))) {
        // list[start:end] and its result, on an exact list.
        const Py_ssize_t n = PyList_GET_SIZE(list.get());
        const Py_ssize_t from = slice_bound(start.get(), n);
        const Py_ssize_t to = end ? slice_bound(end.get(), n) : n;
        if (to <= from) raise_expects(st, self, "expects atleast one value.");
        if (to - from == 1) return ref::borrow(PyList_GET_ITEM(list.get(), from));
        ref out = ref::steal(PyTuple_New(to - from));
        for (Py_ssize_t i = from; i < to; ++i)
            PyTuple_SET_ITEM(out.get(), i - from, Py_NewRef(PyList_GET_ITEM(list.get(), i)));
        return out;
    }
    if (!end) {
        end = ref::steal(PyLong_FromSsize_t(check_size(PyObject_Size(list.get()))));
        self.touched(list.get());
    }
    ref bounds = ref::steal(PySlice_New(start.get(), end.get(), nullptr));
    ref values = ref::steal(PyObject_GetItem(list.get(), bounds.get()));
    self.touched(list.get());
    if (!self.truth(values.get())) raise_expects(st, self, "expects atleast one value.");
    if (!PyUnicode_Check(values.get()) && is_iterable(st, values.get())) {
        self.touched(values.get());
        if (check_size(PyObject_Size(values.get())) > 1) return ref::steal(PySequence_Tuple(values.get()));
        return ref::steal(PySequence_GetItem(values.get(), 0));
    }
    return values;
}

}  // namespace

ref parse_with(module_state& st, PyObject* self, search_index& refs, PyObject* capture_type, PyObject* raise_errors) {
    member_reader reader(st, self, refs);
    return parse_with(st, reader, refs, capture_type, raise_errors);
}

ref parse_with(module_state& st, member_reader& reader, search_index& refs, PyObject* capture_type,
               PyObject* raise_errors) {
    ref capture = ref::borrow(capture_type);
    if (capture.get() == Py_None) capture = reader.get(st.s.capture_type, st.s.capture_type);
    {
        ref present = reader.get(st.s.ispresent, st.s.present_p);
        if (!reader.truth(present.get())) {
            ref value = reader.get_optional(st.s.default_);
            return value ? value : py_none();
        }
    }
    if (reader.same(capture.get(), st.s.boolean)) return reader.get(st.s.ispresent, st.s.present_p);
    if (reader.same(capture.get(), st.s.single)) return parse_single(st, reader, refs, reader.truth(raise_errors));
    if (reader.same(capture.get(), st.s.auto_)) return parse_auto(st, reader, refs, reader.truth(raise_errors));
    return py_none();
}

ref parse(module_state& st, call_args a) {
    search_index refs(st, a.varargs);
    namespace p = parse_param;
    return parse_with(st, a[p::p_self], refs, a[p::p_capture_type], a[p::p_raise_errors]);
}

}  // namespace tamsel::argument
