// The context of one operation: the one owner of what it has learnt, and the
// doors through which it runs code.
//
// Any call into Python (a property, a comparison of a str subclass, `__iter__`,
// `__index__`, `print`, the terminal query, the signal poll, which also runs
// pending collections) can change anything. So:
//  * Everything an operation learns (verdicts about classes, indexes over the
//    tree, what a walk has read) lives in its context, as `memo`s the context
//    owns. Nothing learnt is kept anywhere else.
//  * Every call that can run code goes through a door of the context (the
//    methods below the "doors" line), and every door forgets everything
//    learnt: each memo is emptied in place, so a reference to one stays valid
//    and finds it empty. scripts/check_doors.py fails the build when such a
//    call is made outside this folder.
//  * The reads above the doors take the direct route only where the test of
//    plain.hpp says that it runs no code; otherwise they are doors too.
//  * Objects read through the context stay referenced by it until the next
//    door (or its end), and are let go inside that door: no `__del__` of
//    theirs runs between two doors, and a walk that passes many doors holds
//    only what it read since the last one.
#pragma once

#include "reading/plain.hpp"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace tamsel::reading {

// Something an operation has learnt; every door calls `forget`, which
// retires (context::retire) the references it held rather than dropping them.
class memo {
public:
    memo() = default;
    memo(const memo&) = delete;
    memo& operator=(const memo&) = delete;
    virtual ~memo() = default;
    virtual void forget() noexcept = 0;
};

template <class T>
inline constexpr char memo_id = 0;

class context {
public:
    explicit context(module_state& st) : st(st) {
        held_.reserve(32);
        memos_.reserve(4);
    }
    ~context() = default;
    context(const context&) = delete;
    context& operator=(const context&) = delete;

    module_state& st;

    // Counts the doors passed: what was learnt at one epoch is gone at the next.
    unsigned epoch() const noexcept { return epoch_; }

    // The context's memo of type T, made on first use as T(context&).
    template <class T>
    T& learnt() {
        for (const auto& m : memos_)
            if (m.id == &memo_id<T>) return static_cast<T&>(*m.p);
        memos_.push_back({&memo_id<T>, std::make_unique<T>(*this)});
        return static_cast<T&>(*memos_.back().p);
    }

    // ---- the test of plain.hpp, its class part remembered until a door
    kind kind_of(PyObject* o) { return reading::kind_of(st, o, verdicts_); }
    // The plain instance dict of `o` when `o` reads plainly as `k`; the
    // answers for the last few objects asked about are remembered until a
    // door.
    ref record(PyObject* o, kind k) { return ref::borrow(slot_of(o, k).dict); }
    // Whether the class attribute `name` of our class `cls` is still the
    // entry we built (reading::own_class_entry, remembered until a door).
    bool own_class_entry(PyObject* cls, PyObject* name);
    // Whether `o.<name>` is the operation of our class `k` itself.
    bool own(PyObject* o, kind k, PyObject* name);

    // ---- reads: direct where plain, a door otherwise
    // o.<name>, an instance attribute of an object that reads as `k`.
    ref read(PyObject* o, kind k, PyObject* name) {
        ref v;
        if (plain_field(o, k, name, v) && v) return v;
        return attr(o, name);
    }
    // The same, empty when missing (the host's hasattr).
    ref read_optional(PyObject* o, kind k, PyObject* name) {
        ref v;
        if (plain_field(o, k, name, v)) return v;
        return optional_attr(o, name);
    }
    // The properties of an argument, as our getters compute them.
    ref present(PyObject* argument) {
        ref v;
        if (plain_field(argument, kind::singlet, st.s.ispresent, v) && v) return v;
        return attr(argument, st.s.present_p);
    }
    ref index(PyObject* argument) {
        ref v;
        if (plain_field(argument, kind::singlet, st.s.index_in_ref, v)) return v ? v : ref::borrow(st.minus_one);
        return attr(argument, st.s.index_p);
    }
    ref notation(PyObject* argument) {
        ref v;
        if (plain_field(argument, kind::singlet, st.s.notation_in_ref, v)) return v ? v : ref::borrow(st.s.empty);
        return attr(argument, st.s.notation_p);
    }
    // isinstance(o, singlet) / isinstance(o, singlets)
    bool is_argument(PyObject* o);
    bool is_group(PyObject* o);
    // The same answered without running code: 1 or 0, or -1 when only the
    // host's own test (a door) can tell. For memos, which never pass a door.
    int plainly_argument(PyObject* o);
    int plainly_group(PyObject* o);

    // ---- doors: each may run code, and forgets everything learnt
    ref attr(PyObject* o, PyObject* name);
    ref optional_attr(PyObject* o, PyObject* name);
    void set_attr(PyObject* o, PyObject* name, PyObject* value);
    void del_attr(PyObject* o, PyObject* name);
    // Host truth test; bools and the exact built-ins answer without a door.
    bool truth(PyObject* o);
    // `a == b`, `a != b` truth-tested; `a <op> b` for a rich comparison.
    bool equal(PyObject* a, PyObject* b);
    bool not_equal(PyObject* a, PyObject* b);
    bool compare(PyObject* a, PyObject* b, int op);
    // `item in container`
    bool contains(PyObject* container, PyObject* item);
    bool is_instance(PyObject* o, PyObject* cls);
    // isinstance(o, typing.Iterable)
    bool is_iterable(PyObject* o);
    // callable(*args, **kw): the values of the keywords named in `kwnames`
    // follow the positional arguments in `args`.
    ref call(PyObject* callable, PyObject* const* args, size_t nargs, PyObject* kwnames = nullptr);
    // self.<name>(*args, **kw); `args[0]` is `self`.
    ref call_method(PyObject* name, PyObject* const* args, size_t nargs, PyObject* kwnames = nullptr);
    // iter(o) and one step of it (empty at the end).
    ref iter(PyObject* o);
    ref next(PyObject* it);
    // tuple(o)
    ref tuple_of(PyObject* o);
    // len(o)
    Py_ssize_t size(PyObject* o);
    // o[key]; `optional_item` gives empty for an IndexError.
    ref item(PyObject* o, PyObject* key);
    ref optional_item(PyObject* o, PyObject* key);
    void set_item(PyObject* o, PyObject* key, PyObject* value);
    // dict[key] = value for a dict the operation made itself; `str_keys` says
    // that every key stored so far was an exact str (kept up to date here).
    void store(PyObject* own_dict, PyObject* key, PyObject* value, bool& str_keys);
    void del_item(PyObject* o, PyObject* key);
    // o[start:end] (`end` NULL: to the end)
    ref slice(PyObject* o, PyObject* start, PyObject* end);
    // a + b, a - b; exact ints (and for `+` exact strs) answer without a door.
    ref add(PyObject* a, PyObject* b);
    ref subtract(PyObject* a, PyObject* b);
    // a += b: the in-place operation where the type has one, else `+`.
    ref inplace_add(PyObject* a, PyObject* b);
    // str(o); `text` gives a str as it is; `format` is format(o, "").
    ref str(PyObject* o);
    ref text(PyObject* o) { return PyUnicode_Check(o) ? keep(ref::borrow(o)) : str(o); }
    ref format(PyObject* o);
    // sep.join(items)
    ref join(PyObject* separator, PyObject* seq);
    // print(*items), through the host's `print`.
    void print(std::initializer_list<PyObject*> items);
    // shutil.get_terminal_size().columns, through the module's `shutil`.
    ref terminal_columns();
    // The signal poll (pending collections run there too).
    void poll();
    // Polls once every so many steps of the operation's walks: 1024, or half
    // the size of the largest index rebuilt since it began, so that what is
    // rebuilt after a poll costs at most two reads per step and every walk
    // stays near-linear.
    void step() {
        if (++steps_ >= spacing_) {
            steps_ = 0;
            poll();
        }
    }
    // A memo was rebuilt from `n` reads.
    void rebuilt(Py_ssize_t n) noexcept {
        if (n / 2 > spacing_) spacing_ = n / 2;
    }

    // Keeps `o` referenced until the next door passes (or the context ends),
    // so that no __del__ of its runs between two doors.
    ref keep(ref o) {
        PyObject* p = o.get();
        // Freeing an exact str, int or bool runs no code.
        if (p && !PyUnicode_CheckExact(p) && !PyLong_CheckExact(p) && !PyBool_Check(p) && recent_[recent_at(p)] != p)
            hold(p);
        return o;
    }
    // Hands over a reference that something learnt no longer needs: it is
    // dropped when the context ends, since dropping it now could free an
    // object whose __del__ runs code where nothing expects it.
    void retire(ref&& o) noexcept;

private:
    void forget() noexcept;
    // The end of a door: what was kept is let go (its __del__ may run: code
    // may run here anyway), then everything learnt is forgotten.
    void passed() noexcept;
    void hold(PyObject* p);
    // A list or tuple made here: kept only when freeing it could run code
    // (an item that is not an exact str, int, bool, float or None), so that
    // what a walk makes by the thousand is not held, and aged, for nothing.
    ref fresh(ref made);

    struct entry {
        const char* id;
        std::unique_ptr<memo> p;
    };
    unsigned epoch_ = 0;
    verdicts verdicts_;
    // What was read of the records of the last few objects: the dict (NULL:
    // not plain) and fields by name (a value NULL: missing). The objects and
    // values are kept, so the borrowed pointers stay valid.
    struct field {
        PyObject* name;
        PyObject* value;
    };
    struct record_slot {
        PyObject* of = nullptr;
        kind as = kind::none;
        PyObject* dict = nullptr;
        // What was read of the record: by field_id (`known` bit set: read;
        // value NULL: missing), and by other names.
        PyObject* values[field_count];
        uint32_t known = 0;
        field fields[4];
        size_t fields_size = 0;
        unsigned used = 0;  // when last asked about: the least recent is replaced
    };
    record_slot slots_[4];
    unsigned clock_ = 0;
    record_slot* last_ = nullptr;
    record_slot& slot_of(PyObject* o, kind k) {
        if (last_ && last_->of == o && last_->as == k) return *last_;
        return find_slot(o, k);
    }
    record_slot& find_slot(PyObject* o, kind k);
    void forget_records() noexcept {
        last_ = nullptr;
        for (record_slot& s : slots_) {
            s.of = nullptr;
            s.fields_size = 0;
        }
    }
    // `o.<name>` from the plain record of `o` (empty `out`: missing); false
    // when `o` does not read plainly as `k`.
    bool plain_field(PyObject* o, kind k, PyObject* name, ref& out) {
        // (a name of another type would hash and compare by its own code)
        if (!PyUnicode_CheckExact(name)) return false;
        record_slot& s = slot_of(o, k);
        if (!s.dict) return false;
        const unsigned char id = st.fields.id_of(name);
        if (id != field_table::none && (s.known & (uint32_t{1} << id))) {
            out = ref::borrow(s.values[id]);
            return true;
        }
        return read_field(s, name, id, out);
    }
    bool read_field(record_slot& s, PyObject* name, unsigned char id, ref& out);
    struct entry_verdict {
        PyObject* cls;
        PyObject* name;
        bool own;
    };
    std::vector<entry_verdict> entries_;
    std::vector<entry> memos_;
    std::vector<ref> held_;
    // The objects kept last, by a hash of their address: most reads meet an
    // object kept already.
    PyObject* recent_[64] = {};
    static size_t recent_at(PyObject* p) noexcept {
        const auto a = reinterpret_cast<uintptr_t>(p);
        return ((a >> 4) ^ (a >> 10)) & 63;
    }
    Py_ssize_t steps_ = 0;
    Py_ssize_t spacing_ = 1024;
};

}  // namespace tamsel::reading
