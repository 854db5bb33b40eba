// The two reference searches (is a token a notation of a present argument;
// where do present arguments stand after a position) over a tuple of
// reference objects, groups counting with all their members.
#pragma once

#include "reading/context.hpp"

#include <vector>

namespace tamsel::argument {

// `singlet.__value_in_reference__(*objects, value=value)` and
// `singlet.__indices_of_reference__(*objects, index_to_check=index)`, as the
// host would call them: our own static methods computed here, anything that
// replaced them called.
bool value_in_reference(reading::context& ctx, PyObject* objects, PyObject* value);
ref indices_of_reference(reading::context& ctx, PyObject* objects, PyObject* index_to_check);

// A set of exact strs, compared by value as the host's set compares them
// (no code runs for exact strs), without building a host set per parse.
class str_set {
public:
    void clear() noexcept {
        slots_.clear();
        held_.clear();
    }
    void add(PyObject* s);
    bool has(PyObject* s) const;

private:
    static Py_hash_t hash_of(PyObject* s);
    void grow();
    struct slot {
        PyObject* s;  // NULL: free
        Py_hash_t hash;
    };
    std::vector<slot> slots_;  // open addressing
    std::vector<ref> held_;    // one reference per distinct member
};

// What the searches over one tuple of reference objects would answer, read
// in one walk over the tree when nothing in it runs code: the notations of
// the present arguments and their sorted positions. A memo of the context:
// every door empties it, and the next query reads the tree again.
class search_index final : public reading::memo {
public:
    explicit search_index(reading::context& ctx) : ctx_(ctx) {}
    void forget() noexcept override;

    // `value in` the notations of a present argument among `objects`: 1 or
    // 0, or -1 when only the general search can tell.
    int value_in(PyObject* objects, PyObject* value);
    // The smallest position after `index` of a present argument among
    // `objects` (the host's min over the index search): true with `out` set
    // (empty: none), or false when only the general search can tell.
    bool first_after(PyObject* objects, PyObject* index, ref& out);

private:
    bool built(PyObject* objects);
    bool collect(PyObject* obj, Py_ssize_t& count);

    reading::context& ctx_;
    ref objects_;
    enum { unbuilt, usable, unusable } state_ = unbuilt;
    str_set notations_;
    std::vector<Py_ssize_t> positions_;
};

}  // namespace tamsel::argument
