// The help screen of a group: header, usage wrapped to the terminal width,
// parent note, name block, aligned notation table, then the child groups.
//
// A formatter over what the context reads: every print, the terminal query
// and a width that compares in code of its own may change the group, so each
// attribute is read again where the screen uses it, and `collection` is
// walked live.
#include "argument/singlet.hpp"
#include "group/singlets.hpp"
#include "module/errors.hpp"
#include "module/output.hpp"
#include "reading/walk.hpp"

#include <vector>

namespace tamsel::group {

using reading::context;
using reading::kind;

namespace {

// This is the padding added beyond the widest notation column before the separator, so the help
// texts start in one aligned column.
constexpr Py_ssize_t column_gap = 3;

// member.__usage__, our own getter called directly where it is ours.
ref usage_of(context& ctx, PyObject* member) {
    // The module's own `__usage__` getter is called directly, while an overriding property goes
    // through normal attribute lookup.
    module_state& st = ctx.st;
    if (ctx.own(member, kind::singlet, st.s.usage_p)) return argument::usage_of(ctx, member);
    return ctx.attr(member, st.s.usage_p);
}

// A row of the notation table; the text form of its help text is taken when
// the row is printed.
struct row {
    // Besides the notations themselves, this holds their printed length, which sets the table's
    // column width.
    notation_column notations;
    ref text;
};

// Output order is fixed: title, usage, parent note, name block, table, then child screens. Exit
// happens only after all of it.
ref screen(context& ctx, PyObject* self, PyObject* exit, PyObject* exit_code, PyObject* acknowledgement,
           PyObject* usage) {
    module_state& st = ctx.st;
    reader read(ctx, self, kind::singlets);
    auto shown = [&](PyObject* name) { return text_form(ctx, read(name).get()); };
    auto print = [&](concatenation& line) {
        ref text = line.value();
        ctx.print({text.get()});
    };

    // A group with no base fails before anything is printed, since the usage line starts from the
    // base argument's usage.
    if (read(st.s.base).get() == Py_None) {
        ref head = new_str("No base argument defined for argument group '");
        ref tail = new_str("'; Failure to generate heltext.");
        concatenation message(ctx, head.get());
        message.add(shown(st.s.name).get()).add(tail.get());
        raise_with(st.argument_error, message.value().get());
    }
    // The title line is a newline, the application name, the version mark and the version. The
    // description line follows it.
    if (ctx.truth(acknowledgement)) {
        concatenation title(ctx, st.s.newline);
        title.add(shown(st.s.application_name).get()).add(st.s.version_mark);
        title.add(shown(st.s.application_version).get());
        print(title);
        concatenation description(ctx, shown(st.s.application_description).get());
        description.add(st.s.newline);
        print(description);
    }

    // Each help notation is added in bracketed form. The joined text later ends the usage, either
    // on its last line or on a line of its own.
    concatenation adder(ctx, st.s.empty);
    if (ctx.truth(read(st.s.help_notations).get())) {
        ref notations = read(st.s.help_notations);
        ref it = ctx.iter(notations.get());
        while (ref notation = ctx.next(it.get())) {
            ref text = text_form(ctx, notation.get());
            adder.add_bracketed(text.get());
        }
    }
    ref adder_text = adder.value();

    // columns - 10 - len(application_name) - 1, each step as the host takes it.
    ref width;
    {
        // The subtractions go through the context, so a columns value that is not a plain int
        // behaves as the host would. For example, 80 columns and the name `tool` give
        // 80−10−4−1=65.
        ref columns = ctx.terminal_columns();
        ref ten = ref::steal(PyLong_FromLong(10)), one = ref::steal(PyLong_FromLong(1));
        width = ctx.subtract(columns.get(), ten.get());
        ref name = read(st.s.application_name);
        ref length = ref::steal(PyLong_FromSsize_t(ctx.size(name.get())));
        width = ctx.subtract(width.get(), length.get());
        width = ctx.subtract(width.get(), one.get());
    }
    Py_ssize_t room = 0;
    // When the width fits a native size, lengths compare natively. Otherwise each comparison
    // builds an int and compares with the host's greater-than.
    const bool room_known = reading::small_int(width.get(), &room);
    auto longer_than_width = [&](Py_ssize_t n) {
        if (room_known) return n > room;
        ref length = ref::steal(PyLong_FromSsize_t(n));
        return ctx.compare(length.get(), width.get(), Py_GT);
    };

    std::vector<row> table;
    Py_ssize_t maxlength = 0;
    // The help row goes first in the table, and its notation length seeds the column width.
    if (ctx.truth(read(st.s.help_notations).get())) {
        notation_column first = notation_column::of(ctx, st.s.bar, read(st.s.help_notations).get());
        maxlength = first.length;
        table.push_back({std::move(first), new_str("show this helptext and exit.")});
    }

    ref base_member;
    {
        ref collection = read(st.s.collection);
        ref base = read(st.s.base);
        // The base argument's usage starts the first usage line and is never repeated by the walk
        // below.
        base_member = ctx.item(collection.get(), base.get());
    }
    concatenation usage_text(ctx, usage_of(ctx, base_member.get()).get());
    // len(usage_text + piece) > width
    auto overflows = [&](PyObject* piece) {
        // For exact strs, the combined length is computed without building the joined string.
        // Otherwise the host joins them and measures the result.
        if (usage_text.exact() && PyUnicode_CheckExact(piece)) return longer_than_width(usage_text.length_with(piece));
        concatenation joined(ctx, usage_text.value().get());
        joined.add(piece);
        return longer_than_width(ctx.size(joined.value().get()));
    };
    std::vector<ref> usage_lines;
    std::vector<ref> children;
    {
        ref collection = read(st.s.collection);
        reading::live_walk walk(ctx, collection.get(), true);
        ref unused, member;
        // Arguments feed the usage and the table at once. Any other member is kept aside as a
        // child group for the end.
        while (walk.next(unused, member)) {
            ctx.step();
            PyObject* m = member.get();
            if (!ctx.is_argument(m)) {
                children.push_back(member);
                continue;
            }
            reader member_read(ctx, m, kind::singlet);
            ref member_name = member_read(st.s.name);
            ref base = read(st.s.base);
            // The base argument is left out of the usage pieces because it already leads them, but
            // it still gets a table row.
            if (!ctx.equal(member_name.get(), base.get())) {
                ref piece = usage_of(ctx, m);
                // Wrapping is greedy. For example, with width 65 and 60 characters on the line, an
                // 8-character piece gives 68>65, so the line is closed and the piece starts the
                // next one.
                if (overflows(piece.get())) {
                    usage_lines.push_back(usage_text.value());
                    usage_text.reset(piece.get());
                } else {
                    usage_text.add_in_place(piece.get());
                }
            }
            notation_column notations = notation_column::of(ctx, st.s.bar, member_read(st.s.notations).get());
            ref text = member_read(st.s.helptext);
            if (notations.length > maxlength) maxlength = notations.length;
            table.push_back({std::move(notations), std::move(text)});
        }
    }
    // The help notations either end the last line or, if they would overflow it, take a line of
    // their own.
    if (overflows(adder_text.get())) {
        usage_lines.push_back(usage_text.value());
        usage_lines.push_back(adder_text);
    } else {
        usage_lines.push_back(usage_text.add(adder_text.get()).value());
    }

    if (ctx.truth(usage)) {
        ref word = new_str("usage:   ");
        ref name = read(st.s.application_name);
        // print's separator adds a space after `usage:   ` (9 characters) and after the name. For
        // `tool` that is 9+1+4+1=15 columns before the usage text.
        ctx.print({word.get(), name.get(), usage_lines.front().get()});
        for (size_t i = 1; i < usage_lines.size(); ++i) {
            // " " * (len(application_name) + 10); print's separator completes the prefix.
            ref again = read(st.s.application_name);
            const Py_ssize_t length = ctx.size(again.get());
            if (length > PY_SSIZE_T_MAX - 10) {
                PyErr_SetString(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer");
                throw_error();
            }
            // Continuation lines get len(name)+10 blanks plus print's separator. For `tool` that
            // is 14+1=15, which lines up with the first line.
            ref indent = blanks(length + 10);
            ctx.print({indent.get(), usage_lines[i].get()});
        }
    }

    if (read(st.s.parent).get() != Py_None) {
        // A newline separates the parent note from the usage only when usage was printed.
        ref lead = ref::borrow(ctx.truth(usage) ? st.s.newline : st.s.empty);
        ref syntax = new_str("syntax: ...");
        ref open = new_str("<"), parent_close = new_str(" group (parent)>"), own_close = new_str(" group>");
        concatenation parent_marker(ctx, open.get());
        {
            ref parent = read(st.s.parent);
            ref parent_name = text_form(ctx, ctx.read(parent.get(), kind::singlets, st.s.name).get());
            parent_marker.add(parent_name.get()).add(parent_close.get());
        }
        ref parent_text = parent_marker.value();
        concatenation own_marker(ctx, open.get());
        own_marker.add(shown(st.s.name).get()).add(own_close.get());
        ref own_text = own_marker.value();
        ctx.print({lead.get(), syntax.get(), parent_text.get(), own_text.get()});
        ref sentence = new_str("This argument group can only be used when the parent group is used.");
        ctx.print({sentence.get()});
    }

    {
        concatenation block(ctx, st.s.newline);
        block.add(shown(st.s.name).get()).add(st.s.newline);
        block.add(shown(st.s.helptext).get()).add(st.s.newline);
        print(block);
    }

    for (const row& r : table) {
        text_builder head;
        // Notations are padded to maxlength+3 before the separator. An exact-str help text is
        // appended natively, and anything else is joined by the host.
        r.notations.add_to(head, st.s.bar).pad_to(maxlength + column_gap).add(st.s.colon_blank);
        ref text = text_form(ctx, r.text.get());
        if (PyUnicode_CheckExact(text.get())) {
            ctx.print({head.add(text.get()).build().get()});
        } else {
            concatenation line(ctx, head.build().get());
            line.add(text.get());
            print(line);
        }
    }

    if (!children.empty()) {
        ref zero = ref::steal(PyLong_FromLong(0));
        ref kwnames = ref::steal(PyTuple_Pack(3, st.s.exit, st.s.acknowledgement, st.s.usage));
        for (const ref& child : children) {
            // A child keeping the module's `__helptext__` is rendered by direct recursion with
            // exit, acknowledgement and usage off and exit code 0. An override is called with the
            // same three flags as keywords.
            if (ctx.own(child.get(), kind::singlets, st.s.helptext_m)) {
                const recursion_guard guard(recursion_guard::binding_call);
                screen(ctx, child.get(), Py_False, zero.get(), Py_False, Py_False);
            } else {
                PyObject* args[] = {child.get(), Py_False, Py_False, Py_False};
                ctx.call_method(st.s.helptext_m, args, 1, kwnames.get());
            }
        }
    }

    // Only the exact True object exits, and the exit code becomes SystemExit's argument.
    if (exit == Py_True) raise_with(PyExc_SystemExit, exit_code);
    return py_none();
}

}  // namespace

ref helptext(module_state& st, call_args a) {
    namespace p = helptext_param;
    context ctx(st);
    // The call arguments are unpacked by their named slots into the recursive renderer.
    return screen(ctx, a[p::p_self], a[p::p_exit], a[p::p_exit_code], a[p::p_acknowledgement], a[p::p_usage]);
}

}  // namespace tamsel::group
