// The help text of one argument. Each print may run code (a stdout of the
// host's), so every line reads what it shows again, where the text reads it.
#include "argument/singlet.hpp"
#include "module/errors.hpp"
#include "module/output.hpp"

#include <algorithm>

namespace tamsel::argument {

using reading::context;
using reading::kind;

// Prints, in order, the title, the description, the usage line, the help-notation line (only when
// help notations are set) and the argument's own line. When exit is truthy, it then raises
// SystemExit with exit_code.
ref helptext(module_state& st, call_args a) {
    namespace p = helptext_param;
    context ctx(st);
    PyObject* self = a[p::p_self];
    reader read(ctx, self, kind::singlet);
    // Each call reads the attribute and applies str afresh, so a value changed by an earlier print
    // shows its new form.
    auto shown = [&](PyObject* name) { return ctx.str(read(name).get()); };
    auto print = [&](concatenation& line) {
        ref text = line.value();
        ctx.print({text.get()});
    };

    {
        concatenation title(ctx, st.s.newline);
        title.add(shown(st.s.application_name).get()).add(st.s.version_mark);
        title.add(shown(st.s.application_version).get());
        print(title);
    }
    {
        concatenation description(ctx, shown(st.s.application_description).get());
        description.add(st.s.newline);
        print(description);
    }

    // Collects each help notation, bracketed, for the end of the usage line; it stays empty when
    // there are no help notations.
    concatenation adder(ctx, st.s.empty);
    if (ctx.truth(read(st.s.help_notations).get())) {
        ref notations = read(st.s.help_notations);
        ref it = ctx.iter(notations.get());
        while (ref notation = ctx.next(it.get())) {
            ref text = ctx.str(notation.get());
            adder.add_bracketed(text.get());
        }
    }
    {
        ref word = new_str("usage: "), blank = new_str(" ");
        concatenation line(ctx, word.get());
        line.add(shown(st.s.application_name).get()).add(blank.get());
        // Uses the own usage computation when __usage__ is not overridden, else reads the
        // overriding attribute.
        ref usage = ctx.own(self, kind::singlet, st.s.usage_p) ? usage_of(ctx, self) : ctx.attr(self, st.s.usage_p);
        line.add(ctx.str(usage.get()).get());
        ref adder_text = adder.value();
        line.add(adder_text.get()).add(st.s.newline);
        print(line);
    }

    // H and S join the notations as they are (a notation that is no str is
    // refused by the join, after the lines above were printed).
    PyObject* sep = st.s.bar;
    // The help column stays empty unless help notations are set. Both columns are padded to the
    // longer one plus 3: columns 9 and 2 long give a width of 12, so both " : " marks start at the
    // same place.
    notation_column helps{ref::borrow(st.s.empty)};
    if (ctx.truth(read(st.s.help_notations).get())) helps = notation_column::of(ctx, sep, read(st.s.help_notations).get());
    const notation_column notations = notation_column::of(ctx, sep, read(st.s.notations).get());
    constexpr Py_ssize_t gap = 3;
    const Py_ssize_t width = std::max(helps.length, notations.length) + gap;
    if (ctx.truth(read(st.s.help_notations).get())) {
        ref rest = new_str(" : show this helptext and exit.");
        text_builder line;
        helps.add_to(line, sep).pad_to(width).add(rest.get());
        ctx.print({line.build().get()});
    }
    {
        ref colon = new_str(" : ");
        text_builder head;
        notations.add_to(head, sep).pad_to(width).add(colon.get());
        ref text = shown(st.s.helptext);
        // An exact-str helptext is appended in the text builder directly; any other value goes
        // through a concatenation instead.
        if (PyUnicode_CheckExact(text.get())) {
            ctx.print({head.add(text.get()).build().get()});
        } else {
            concatenation line(ctx, head.build().get());
            line.add(text.get());
            print(line);
        }
    }

    // The SystemExit carries exit_code, which layout defaults to 0.
    if (ctx.truth(a[p::p_exit])) raise_with(PyExc_SystemExit, a[p::p_exit_code]);
    return py_none();
}

}  // namespace tamsel::argument
