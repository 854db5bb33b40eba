// The help screen of a group: header, usage wrapped to the terminal width,
// parent note, name block, aligned notation table, then the child groups.
#include "argument/search.hpp"
#include "reading/walk.hpp"
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/fastpath.hpp"
#include "module/output.hpp"
#include "module/record.hpp"
#include "module/records.hpp"

#include <vector>

namespace tamsel::group {

namespace {

// The terminal's column count, through the module's own `shutil` binding.
ref terminal_columns(module_state& st) {
    PyObject* globals = PyModule_GetDict(st.module);
    PyObject* shutil = PyDict_GetItemWithError(globals, st.s.shutil);
    if (!shutil) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'shutil' is not defined");
        throw_error();
    }
    ref keep = ref::borrow(shutil);
    ref size = ref::steal(PyObject_CallMethodNoArgs(keep.get(), st.s.get_terminal_size));
    return get_attr(size.get(), st.s.columns);
}

// member.__usage__: our own property read directly on unmodified arguments.
ref usage_of(module_state& st, PyObject* member) {
    if (exact_singlet(st, member) && intact_singlet(st)) {
        PyObject* args[] = {member};
        return argument::usage_get(st, call_args{args, nullptr});
    }
    return get_attr(member, st.s.usage_p);
}

// What the screen reads of an unmodified argument whose settings are plain:
// name, notations (a tuple of exact strs), capture type and help text.
struct plain_member {
    ref name, notations, capture, helptext;
    explicit operator bool() const { return bool(name); }

    // (the caller has found our class intact)
    static plain_member of(module_state& st, PyObject* member) {
        if (!exact_singlet(st, member)) return {};
        ref d = plain_dict(member);
        if (!d) return {};
        plain_member p{plain_get(d.get(), st.s.name), plain_get(d.get(), st.s.notations),
                       plain_get(d.get(), st.s.capture_type), plain_get(d.get(), st.s.helptext)};
        if (!p.name || !p.notations || !p.capture || !p.helptext || !PyUnicode_CheckExact(p.name.get()) ||
            !PyUnicode_CheckExact(p.capture.get()) || !PyTuple_CheckExact(p.notations.get()) ||
            !PyTuple_GET_SIZE(p.notations.get()) || !all_exact_strs(p.notations.get()))
            return {};
        return p;
    }
};

// The group's base name when the group is unmodified, its dict plain and the
// name an exact str (reading it runs nothing); empty otherwise.
ref plain_group_base(module_state& st, PyObject* group) {
    if (!exact_singlets(st, group)) return {};
    ref d = plain_dict(group);
    if (!d) return {};
    ref base = plain_get(d.get(), st.s.base);
    return base && PyUnicode_CheckExact(base.get()) ? base : ref{};
}

// A row of the notation table: its first column as a str, or (`plain`) as
// the exact tuple of exact strs it joins; `length` is that column's length.
struct row {
    ref notations;
    ref text;
    bool plain = false;
    Py_ssize_t length = 0;
};

}  // namespace

ref helptext(module_state& st, call_args a) {
    namespace p = helptext_param;
    PyObject* self = a[p::p_self];
    PyObject* exit = a[p::p_exit];
    PyObject* exit_code = a[p::p_exit_code];
    PyObject* acknowledgement = a[p::p_acknowledgement];
    PyObject* usage = a[p::p_usage];

    ref base = get_attr(self, st.s.base);
    if (base.get() == Py_None) {
        ref name = get_attr(self, st.s.name);
        ref message = ref::steal(
            PyUnicode_FromFormat("No base argument defined for argument group '%U'; Failure to generate heltext.",
                                 text_of(name.get()).get()));
        raise_with(st.argument_error, message.get());
    }
    const printer print;
    const record group(st, self, st.singlets);
    if (truthy(acknowledgement)) {
        ref app_name = group.get(st.s.application_name);
        ref app_version = group.get(st.s.application_version);
        print.line(text_builder()
                       .add(st.s.newline)
                       .add(text_of(app_name.get()).get())
                       .add(st.s.version_mark)
                       .add(text_of(app_version.get()).get())
                       .build()
                       .get());
        ref description = group.get(st.s.application_description);
        print.line(text_builder().add(text_of(description.get()).get()).add(st.s.newline).build().get());
    }
    ref app_name = group.get(st.s.application_name);
    const Py_ssize_t name_length = check_size(PyObject_Size(app_name.get()));

    ref help_notations = group.get(st.s.help_notations);
    const bool has_help = truthy(help_notations.get());
    ref adder = has_help ? bracketed(help_notations.get()) : new_str("");

    ref width;
    {
        ref columns = terminal_columns(st);
        // len() of a str subclass can claim any size: stay in Python ints.
        ref length = ref::steal(PyLong_FromSsize_t(name_length));
        ref prefix = ref::steal(PyLong_FromSsize_t(usage_prefix));
        ref reserved = ref::steal(PyNumber_Add(length.get(), prefix.get()));
        width = ref::steal(PyNumber_Subtract(columns.get(), reserved.get()));
    }
    // W as a C integer when it is one (the usual case), else compared as the
    // host compares ints.
    Py_ssize_t room = 0;
    bool room_known = false;
    if (PyLong_CheckExact(width.get())) {
        room = PyLong_AsSsize_t(width.get());
        if (room == -1 && PyErr_Occurred()) PyErr_Clear();
        else room_known = true;
    }
    auto longer_than_room = [&](Py_ssize_t n) {
        if (room_known) return n > room;
        ref length = ref::steal(PyLong_FromSsize_t(n));
        return check_int(PyObject_RichCompareBool(length.get(), width.get(), Py_GT)) != 0;
    };
    auto too_long = [&](PyObject* text) { return longer_than_room(check_size(PyObject_Size(text))); };

    std::vector<row> rows;
    PyObject* sep = st.s.bar;
    Py_ssize_t maxlength = 0;
    if (has_help) {
        ref joined = ref::steal(PyUnicode_Join(sep, help_notations.get()));
        maxlength = PyUnicode_GET_LENGTH(joined.get());
        rows.push_back({joined, new_str("show this helptext and exit."), false, maxlength});
    }

    ref collection = group.get(st.s.collection);
    ref base_member = ref::steal(PyObject_GetItem(collection.get(), base.get()));
    ref usage_text = usage_of(st, base_member.get());
    ref lines = ref::steal(PyList_New(0));
    // The current usage line: `usage_text` followed by the exact strs in
    // `pending`, joined only when the line is complete (the lengths decide).
    std::vector<ref> pending;
    Py_ssize_t line_length = PyUnicode_CheckExact(usage_text.get()) ? PyUnicode_GET_LENGTH(usage_text.get()) : -1;
    auto settle = [&] {
        if (pending.empty()) return;
        if (pending.size() < text_builder::max_pieces) {
            text_builder whole;
            whole.add(usage_text.get());
            for (const ref& piece : pending) whole.add(piece.get());
            usage_text = whole.build();
            pending.clear();
            return;
        }
        ref parts = ref::steal(PyList_New(0));
        check_int(PyList_Append(parts.get(), usage_text.get()));
        for (const ref& piece : pending) check_int(PyList_Append(parts.get(), piece.get()));
        usage_text = ref::steal(PyUnicode_Join(st.s.empty, parts.get()));
        pending.clear();
    };
    auto add_piece = [&](ref piece) {
        if (line_length >= 0 && PyUnicode_CheckExact(piece.get()) &&
            PyUnicode_GET_LENGTH(piece.get()) <= PY_SSIZE_T_MAX - line_length) {
            const Py_ssize_t joined = line_length + PyUnicode_GET_LENGTH(piece.get());
            if (longer_than_room(joined)) {
                settle();
                check_int(PyList_Append(lines.get(), usage_text.get()));
                usage_text = std::move(piece);
                line_length = PyUnicode_GET_LENGTH(usage_text.get());
            } else {
                pending.push_back(std::move(piece));
                line_length = joined;
            }
            return;
        }
        settle();
        ref joined = concat2(usage_text.get(), piece.get());
        if (too_long(joined.get())) {
            check_int(PyList_Append(lines.get(), usage_text.get()));
            usage_text = std::move(piece);
        } else {
            usage_text = std::move(joined);
        }
        line_length = PyUnicode_CheckExact(usage_text.get()) ? PyUnicode_GET_LENGTH(usage_text.get()) : -1;
    };
    std::vector<ref> children;
    reading::context rctx(st);
    ref members = reading::values_snapshot(rctx, rctx.read(self, reading::kind::singlets, st.s.collection).get());
    // The group's base and whether our class is intact, read again after
    // anything that may have run code.
    ref plain_base;
    bool arguments_intact = false, known = false;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(members.get()); i < n; ++i) {
        PyObject* member = PyTuple_GET_ITEM(members.get(), i);
        if (!PyObject_TypeCheck(member, reinterpret_cast<PyTypeObject*>(st.singlet))) known = false;
        if (!is_singlet(st, member)) {
            children.push_back(ref::borrow(member));
            continue;
        }
        if (!known) {
            plain_base = plain_group_base(st, self);
            arguments_intact = intact_singlet(st);
            known = true;
        }
        // An unmodified argument whose settings are exact strs and a tuple of
        // them: nothing below runs code, so its settings can be read at once.
        plain_member p = plain_base && arguments_intact ? plain_member::of(st, member) : plain_member{};
        if (plain_base && p) {
            if (!exact_str_equal(p.name.get(), plain_base.get()))
                {
                PyObject* uargs[] = {member};
                add_piece(argument::usage_get(st, call_args{uargs, nullptr}));
            }
            const Py_ssize_t length = text_builder().add_joined(p.notations.get(), sep).length();
            if (length > maxlength) maxlength = length;
            rows.push_back({p.notations, p.helptext, true, length});
            continue;
        }
        known = false;
        const record m(st, member, st.singlet);
        ref member_name = m.get(st.s.name);
        ref current_base = group.get(st.s.base);
        if (not_equals(member_name.get(), current_base.get())) add_piece(usage_of(st, member));
        ref notations = m.get(st.s.notations);
        ref joined = PyTuple_CheckExact(notations.get()) && all_exact_strs(notations.get())
                         ? text_builder().add_joined(notations.get(), sep).build()
                         : ref::steal(PyUnicode_Join(sep, notations.get()));
        ref text = m.get(st.s.helptext);
        const Py_ssize_t length = PyUnicode_GET_LENGTH(joined.get());
        if (length > maxlength) maxlength = length;
        rows.push_back({joined, text, false, length});
    }
    settle();
    {
        ref closing = concat2(usage_text.get(), adder.get());
        if (too_long(closing.get())) {
            check_int(PyList_Append(lines.get(), usage_text.get()));
            check_int(PyList_Append(lines.get(), adder.get()));
        } else {
            check_int(PyList_Append(lines.get(), closing.get()));
        }
    }

    if (truthy(usage)) {
        ref word = new_str("usage:   ");
        // print() converts its arguments, which may run code that finds the
        // list of lines: print from a tuple.
        ref fixed = ref::steal(PyList_AsTuple(lines.get()));
        print({word.get(), app_name.get(), PyTuple_GET_ITEM(fixed.get(), 0)});
        if (name_length > PY_SSIZE_T_MAX - usage_prefix) {
            PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C ssize_t");
            throw_error();
        }
        // print's own separating blank completes the prefix.
        ref indent = ljust(st.s.empty, usage_prefix - 1 + name_length);
        for (Py_ssize_t i = 1, n = PyTuple_GET_SIZE(fixed.get()); i < n; ++i)
            print({indent.get(), PyTuple_GET_ITEM(fixed.get(), i)});
    }

    ref parent = get_attr(self, st.s.parent);
    if (parent.get() != Py_None) {
        ref lead = new_str(truthy(usage) ? "\n" : "");
        ref syntax = new_str("syntax: ...");
        ref parent_name = get_attr(parent.get(), st.s.name);
        ref own_name = get_attr(self, st.s.name);
        ref parent_marker = ref::steal(PyUnicode_FromFormat("<%U group (parent)>", text_of(parent_name.get()).get()));
        ref own_marker = ref::steal(PyUnicode_FromFormat("<%U group>", text_of(own_name.get()).get()));
        print({lead.get(), syntax.get(), parent_marker.get(), own_marker.get()});
        ref sentence = new_str("This argument group can only be used when the parent group is used.");
        print.line(sentence.get());
    }

    {
        ref name = get_attr(self, st.s.name);
        ref group_help = get_attr(self, st.s.helptext);
        print.line(text_builder()
                       .add(st.s.newline)
                       .add(text_of(name.get()).get())
                       .add(st.s.newline)
                       .add(text_of(group_help.get()).get())
                       .add(st.s.newline)
                       .build()
                       .get());
    }

    for (const row& r : rows) {
        ref text = text_of(r.text.get());
        text_builder line;
        if (r.plain)
            line.add_joined(r.notations.get(), sep);
        else
            line.add(r.notations.get());
        print.line(line.pad_to(maxlength + column_gap).add(st.s.colon_blank).add(text.get()).build().get());
    }

    if (!children.empty()) {
        ref kwnames = ref::steal(PyTuple_Pack(3, st.s.exit, st.s.acknowledgement, st.s.usage));
        for (const ref& child : children) {
            PyObject* args[] = {Py_False, Py_False, Py_False};
            call_method(child.get(), st.s.helptext_m, args, kwnames.get());
        }
    }

    if (exit == Py_True) {
        ref exc = call(PyExc_SystemExit, exit_code);
        PyErr_SetObject(PyExc_SystemExit, exc.get());
        throw_error();
    }
    return py_none();
}

}  // namespace tamsel::group
