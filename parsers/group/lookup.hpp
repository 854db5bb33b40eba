// Finding an object of a group tree by name (`__object__`).
#pragma once

#include "module/state.hpp"

namespace tamsel::group {

// group.__object__(name) as our own operation computes it: depth first, in
// registration order, the first argument or group whose `name` equals.
ref find_object(module_state& st, PyObject* group, PyObject* name);

// Every name of the tree below `root` with the object `__object__` finds
// for it, read in one walk. Usable only when the walk ran no Python code
// (plain objects of our classes, exact str names); its owner drops it as
// soon as Python code may have run.
class name_index {
public:
    name_index(module_state& st, PyObject* root);

    PyObject* root() const { return root_.get(); }
    bool usable() const { return bool(names_); }
    // The object for an exact str name, or None.
    ref find(PyObject* name) const;

private:
    bool add(PyObject* group);

    module_state& st_;
    ref root_;
    ref names_;  // dict: name -> object
};

}  // namespace tamsel::group
