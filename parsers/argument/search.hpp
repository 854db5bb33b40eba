// The two reference searches (is a token a notation of a present argument;
// where do present arguments stand after a position), over a tuple of
// reference objects, groups counting with all their members.
//
// `search_index` answers them for one tuple of reference objects. When every
// object of the tree can be read without running Python code (our own
// classes, unmodified, with plain instance dicts and exact built-in values)
// it reads the tree once into a set of notations and the sorted positions,
// and answers from those until its owner reports that Python code may have
// run (`python_ran`). Otherwise each query walks the tree as the general
// algorithm does, reading every attribute through the generic protocol.
#pragma once

#include "module/state.hpp"

#include <vector>

namespace tamsel::argument {

// The members of a group, `group.collection.values()`, as a tuple: nothing
// run during a walk over it can change it.
struct kind_cache;
// `*ran_code` (when given) is set when the read may have run Python code;
// `cache` holds verdicts of the caller's walk.
ref collection_members(module_state& st, PyObject* group, bool* ran_code = nullptr, kind_cache* cache = nullptr);

// The general searches; `objects` is a tuple.
bool value_search(module_state& st, PyObject* objects, PyObject* value);
ref index_search(module_state& st, PyObject* objects, PyObject* index_to_check);

// Which of our classes an object's attribute reads behave as: an instance of
// `singlet` or `singlets` or of a subclass that overrides nothing we read,
// whose class is unmodified. `none` for anything else.
enum class plain_kind { none, singlet, singlets };

// Verdicts that stay true while no Python code runs, kept for one walk.
struct kind_cache {
    int singlet_intact = -1;
    int singlets_intact = -1;
    std::vector<std::pair<PyTypeObject*, plain_kind>> types;
};

plain_kind plain_kind_of(module_state& st, PyObject* o, kind_cache& cache);

// Whether `o.<name>` is the entry of our class `kind`: `o` is plain of that
// kind, its class does not override the name and its instance dict does not
// shadow it.
bool own_operation(module_state& st, PyObject* o, plain_kind kind, PyObject* name, kind_cache& cache);

// Whether the host's isinstance(o, C), for a class C whose metaclass is
// `type`, is the type test alone: `o.__class__` is just its type.
bool class_is_type(module_state& st, PyObject* o);

// Whether the general search would skip `o` (neither an argument nor a
// group) without running Python code to find out.
bool plainly_foreign(module_state& st, PyObject* o);

// A set of exact strs, compared by value as the host's set compares them
// (no code runs for exact strs), without building a host set per parse.
class str_set {
public:
    void clear() {
        slots_.clear();
        held_.clear();
    }
    void add(PyObject* s);
    bool contains(PyObject* s) const;

private:
    static Py_hash_t hash_of(PyObject* s);
    void grow();
    struct slot {
        PyObject* s;  // NULL: free
        Py_hash_t hash;
    };
    std::vector<slot> slots_;  // open addressing
    std::vector<ref> held_;         // one reference per distinct member
};

class search_index {
public:
    // `keep_seen`: remember what was read of each argument for `seen` (a
    // group parse reads every argument again; a lone argument's parse not).
    search_index(module_state& st, PyObject* objects, bool keep_seen = false)
        : st_(st), objects_(ref::borrow(objects)), keep_seen_(keep_seen) {}

    // value in the notations of a present argument among the objects
    bool value_in(PyObject* value);
    // The smallest position after `index_to_check` of a present argument
    // among the objects (the host's min over the index search), or empty.
    ref first_after(PyObject* index_to_check);

    Py_ssize_t size() const { return PyTuple_GET_SIZE(objects_.get()); }

    // What building the index read of a plain argument: its dict, presence
    // and position (`has_index`: whether that was read; `index` empty:
    // missing), once the index has been built. Arguments are asked for in
    // the order they were read (a full parse walks them so); anything else
    // finds nothing.
    struct seen_argument {
        ref member, dict, present, index;
        bool has_index;
    };
    const seen_argument* seen(PyObject* member);
    PyObject* objects() const { return objects_.get(); }

    // Python code may have run: nothing read before may be trusted.
    void python_ran() {
        state_ = unbuilt;
        kinds_ = kind_cache{};
        ++epoch_;
    }
    // Verdicts about classes, kept until Python code may have run.
    kind_cache& kinds() { return kinds_; }
    // Changes whenever `python_ran` is reported.
    unsigned epoch() const { return epoch_; }

private:
    bool plain();
    bool collect(PyObject* obj);

    module_state& st_;
    ref objects_;
    enum { unbuilt, built, general } state_ = unbuilt;
    unsigned epoch_ = 0;
    kind_cache kinds_;
    str_set notations_;
    std::vector<Py_ssize_t> positions_;
    std::vector<seen_argument> seen_;
    size_t cursor_ = 0;
    bool keep_seen_ = false;
};

}  // namespace tamsel::argument
