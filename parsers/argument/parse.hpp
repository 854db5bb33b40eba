// Parsing one argument against a search index that a caller may share
// between the arguments it parses.
#pragma once

#include "argument/search.hpp"

#include <array>

namespace tamsel::argument {

// An argument's own attributes, read straight from its instance dict while
// that is what the generic protocol (and our own property getters) would
// read, and through the generic protocol otherwise. What it read is kept
// until the search index reports that Python code may have run; then the
// decision is taken again.
class member_reader {
public:
    member_reader(module_state& st, PyObject* self, search_index& index) : st_(st), self_(self), index_(&index) {}

    PyObject* self() const { return self_; }
    const search_index* index() const { return index_; }

    // The same reader for another argument (or index): nothing read is kept.
    void rebind(PyObject* self, search_index& index) {
        forget();
        dict_.reset();
        epoch_ = ~0U;
        self_ = self;
        index_ = &index;
    }

    // A setting, or the parse state behind one of our properties: `plain` is
    // the instance attribute, `property` the generic name, `fallback` what
    // the getter answers when the attribute is missing (NULL: no fallback).
    ref get(PyObject* plain, PyObject* property, PyObject* fallback = nullptr);
    ref get_optional(PyObject* name);

    // Host truth test and equality, noting when they may have run code.
    bool truth(PyObject* o);
    bool same(PyObject* a, PyObject* b);

    // An operation on the argument list, which runs no Python code only on
    // the exact built-in sequences.
    void touched(PyObject* list);

    // Whether `self.<name>` is our class's own operation (plain, and not
    // shadowed by the instance dict).
    bool own(PyObject* name);

private:
    PyObject* dict();
    void forget() {
        for (size_t i = 0; i < memo_size_; ++i) memo_[i].value.reset();
        memo_size_ = 0;
    }

    module_state& st_;
    PyObject* self_;
    search_index* index_;
    unsigned epoch_ = ~0U;
    plain_kind kind_ = plain_kind::none;
    ref dict_;
    // What was read (name, value; no value: missing), kept while nothing ran.
    struct entry {
        PyObject* name;
        ref value;
    };
    std::array<entry, 8> memo_;
    size_t memo_size_ = 0;
};

// self.__parse__(*refs, capture_type=capture_type, raise_errors=raise_errors)
// as our own operation computes it.
ref parse_with(module_state& st, PyObject* self, search_index& refs, PyObject* capture_type, PyObject* raise_errors);
ref parse_with(module_state& st, member_reader& reader, search_index& refs, PyObject* capture_type,
               PyObject* raise_errors);

}  // namespace tamsel::argument
