// Finding an object of a group tree by name (`__object__`).
#pragma once

#include "reading/context.hpp"

namespace tamsel::group {

// group.__object__(name) as our own operation computes it: depth first, in
// registration order, the first argument or group whose `name` equals.
ref find_object(reading::context& ctx, PyObject* group, PyObject* name);

// Every name of the tree below a group with the object `__object__` finds for
// it, read in one walk where nothing runs code (plain objects of our classes,
// exact str names); a memo of the context, gone at the next door.
class name_index final : public reading::memo {
public:
    explicit name_index(reading::context& ctx) : ctx_(ctx) {}
    void forget() noexcept override {
        ctx_.retire(std::move(root_));
        ctx_.retire(std::move(names_));
        usable_ = false;
    }

    // The object for the exact str `name` below `root`, or None; empty when
    // the tree cannot be read without running code.
    ref find(PyObject* root, PyObject* name);

private:
    bool add(PyObject* group, Py_ssize_t& count);

    reading::context& ctx_;
    ref root_;
    ref names_;  // dict: name -> object
    bool usable_ = false;
};

}  // namespace tamsel::group
