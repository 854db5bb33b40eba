// tamsel._strict: the common case of tamsel.strict in one pass.
//
// A program that refuses stray tokens asks on every command line, next to its
// one parse, whether anything is left over. The answer is nearly always "no",
// and it must not cost more than the parse. `scan(roots)` walks the tree once
// and returns two lists of positions in the root's argument list:
//
//   * loose: tokens that no present argument takes as its notation or value
//     (a superset of the unclaimed ones: repeats and help notations are still
//     in it);
//   * dashed: values that start with "-" (a superset of the suspect ones).
//
// Empty lists settle the question. Anything else, and anything out of the
// ordinary (a subclassed argument, whose properties may answer otherwise; a
// record set by hand; a list of another command line), is left to the Python
// code, which handles every case: `scan` then returns None.
#include "module/handle.hpp"

#include <algorithm>
#include <vector>

namespace {

using tamsel::ref;

struct state {
    PyObject* singlet = nullptr;    // tamsel.parsers.singlet
    PyObject* singlets = nullptr;   // tamsel.parsers.singlets
    PyObject* reference = nullptr;  // interned attribute names and captures
    PyObject* collection = nullptr;
    PyObject* ispresent = nullptr;
    PyObject* index = nullptr;
    PyObject* capture_type = nullptr;
    PyObject* automatic = nullptr;
    PyObject* single = nullptr;
    PyObject* notations = nullptr;
};

state& state_of(PyObject* module) { return *static_cast<state*>(PyModule_GetState(module)); }

enum takes : int { flag = 0, single = 1, multiple = 2 };

struct located {
    Py_ssize_t position;
    int takes;
};

bool same_str(PyObject* a, PyObject* b) {
    return PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b) && (a == b || PyUnicode_Compare(a, b) == 0);
}

// Adds a present argument of the library's own class, read from the records
// its properties answer from. False: the Python code must decide.
bool read_argument(const state& st, PyObject* argument, PyObject* tokens, std::vector<located>& out,
                   PyObject* notations) {
    if (Py_TYPE(argument) != reinterpret_cast<PyTypeObject*>(st.singlet)) return false;
    ref present = tamsel::get_optional_attr(argument, st.ispresent);
    if (!present || !PyBool_Check(present.get())) return false;
    if (present.get() == Py_False) return true;
    ref index = tamsel::get_optional_attr(argument, st.index);
    if (!index || !PyLong_CheckExact(index.get())) return false;
    const Py_ssize_t position = PyLong_AsSsize_t(index.get());
    if (position == -1 && PyErr_Occurred()) {
        PyErr_Clear();  // too large for a position: not one of this list
        return false;
    }
    const Py_ssize_t count = PyList_GET_SIZE(tokens);
    if (position < 0 || position >= count) return false;
    // Members hold copies of their group's list: the same length and the same
    // token at the argument's position tell a copy from another command line.
    ref list = tamsel::get_optional_attr(argument, st.reference);
    if (!list || !PyList_CheckExact(list.get()) || PyList_GET_SIZE(list.get()) != count) return false;
    if (!same_str(PyList_GET_ITEM(list.get(), position), PyList_GET_ITEM(tokens, position))) return false;
    ref capture = tamsel::get_optional_attr(argument, st.capture_type);
    if (!capture || !PyUnicode_CheckExact(capture.get())) return false;
    const int taken = same_str(capture.get(), st.automatic) ? multiple
                      : same_str(capture.get(), st.single) ? single
                                                           : flag;
    // Its notations end a "single" argument's value wherever they stand.
    ref own = tamsel::get_optional_attr(argument, st.notations);
    if (!own || !PyTuple_CheckExact(own.get())) return false;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(own.get()); i < n; ++i) {
        PyObject* notation = PyTuple_GET_ITEM(own.get(), i);
        if (!PyUnicode_CheckExact(notation)) return false;
        tamsel::check_int(PySet_Add(notations, notation));
    }
    out.push_back({position, taken});
    return true;
}

bool is_dashed(PyObject* token) {
    if (!PyUnicode_CheckExact(token) || PyUnicode_GET_LENGTH(token) < 2) return false;
    return PyUnicode_READ_CHAR(token, 0) == '-';
}

void append_position(PyObject* list, Py_ssize_t position) {
    ref number = ref::steal(PyLong_FromSsize_t(position));
    tamsel::check_int(PyList_Append(list, number.get()));
}

ref scan(const state& st, PyObject* roots) {
    if (!PyTuple_CheckExact(roots) || PyTuple_GET_SIZE(roots) == 0) {
        PyErr_SetString(PyExc_TypeError, "scan() expects a non-empty tuple of roots");
        tamsel::throw_error();
    }
    ref given = tamsel::get_attr(PyTuple_GET_ITEM(roots, 0), st.reference);
    if (!PyList_CheckExact(given.get())) return tamsel::py_none();
    // A copy of its own: no code that runs meanwhile can change what is read.
    ref tokens = ref::steal(PyList_GetSlice(given.get(), 0, PyList_GET_SIZE(given.get())));

    std::vector<located> found;
    ref notations = ref::steal(PySet_New(nullptr));  // of present arguments
    std::vector<ref> pending;  // groups to read; every group read stays held in `read`
    std::vector<ref> read;
    for (Py_ssize_t n = PyTuple_GET_SIZE(roots); n-- > 0;) pending.push_back(ref::borrow(PyTuple_GET_ITEM(roots, n)));
    while (!pending.empty()) {
        ref item = std::move(pending.back());
        pending.pop_back();
        if (PyObject_TypeCheck(item.get(), reinterpret_cast<PyTypeObject*>(st.singlet))) {
            if (!read_argument(st, item.get(), tokens.get(), found, notations.get())) return tamsel::py_none();
            continue;
        }
        if (std::any_of(read.begin(), read.end(), [&](const ref& r) { return r.get() == item.get(); })) continue;
        ref collection = tamsel::get_attr(item.get(), st.collection);
        read.push_back(std::move(item));
        if (!PyDict_CheckExact(collection.get())) return tamsel::py_none();
        ref members = ref::steal(PyDict_Values(collection.get()));
        const Py_ssize_t size = PyList_GET_SIZE(members.get());
        for (Py_ssize_t n = size; n-- > 0;) {
            PyObject* member = PyList_GET_ITEM(members.get(), n);
            if (PyObject_TypeCheck(member, reinterpret_cast<PyTypeObject*>(st.singlet))) {
                if (!read_argument(st, member, tokens.get(), found, notations.get())) return tamsel::py_none();
            } else if (PyObject_TypeCheck(member, reinterpret_cast<PyTypeObject*>(st.singlets))) {
                pending.push_back(ref::borrow(member));
            }  // anything else is skipped, as the parse's searches skip it
        }
    }

    // Several arguments may share a position: the one that takes the most
    // covers the others.
    std::sort(found.begin(), found.end(), [](const located& a, const located& b) {
        return a.position != b.position ? a.position < b.position : a.takes > b.takes;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const located& a, const located& b) { return a.position == b.position; }),
                found.end());

    ref loose = ref::steal(PyList_New(0));
    ref dashed = ref::steal(PyList_New(0));
    PyObject* const list = tokens.get();
    const Py_ssize_t count = PyList_GET_SIZE(list);
    Py_ssize_t start = 0;  // the first position not taken yet
    for (size_t n = 0; n < found.size(); ++n) {
        const Py_ssize_t position = found[n].position;
        const Py_ssize_t end = n + 1 < found.size() ? found[n + 1].position : count;
        for (; start < position; ++start) append_position(loose.get(), start);
        start = position + 1;
        if (found[n].takes == multiple) {
            start = end;
        } else if (found[n].takes == single && start < end) {
            // The next token, unless it is a notation of a present argument.
            const int hit = PySet_Contains(notations.get(), PyList_GET_ITEM(list, start));
            if (tamsel::check_int(hit) == 0) ++start;
        }
        for (Py_ssize_t value = position + 1; value < start; ++value)
            if (is_dashed(PyList_GET_ITEM(list, value))) append_position(dashed.get(), value);
    }
    for (; start < count; ++start) append_position(loose.get(), start);
    return ref::steal(PyTuple_Pack(2, loose.get(), dashed.get()));
}

PyObject* scan_entry(PyObject* module, PyObject* roots) {
    try {
        return scan(state_of(module), roots).release();
    } catch (const tamsel::error_already_set&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyMethodDef methods[] = {
    {"scan", scan_entry, METH_O, "scan($module, roots, /)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

int module_exec(PyObject* module) {
    state& st = state_of(module);
    PyObject* parsers = PyImport_ImportModule("tamsel.parsers");
    if (!parsers) return -1;
    st.singlet = PyObject_GetAttrString(parsers, "singlet");
    st.singlets = PyObject_GetAttrString(parsers, "singlets");
    Py_DECREF(parsers);
    if (!st.singlet || !st.singlets) return -1;
    if (!PyType_Check(st.singlet) || !PyType_Check(st.singlets)) {
        PyErr_SetString(PyExc_TypeError, "tamsel.parsers.singlet and singlets must be classes");
        return -1;
    }
    const std::pair<PyObject**, const char*> names[] = {
        {&st.reference, "reference"},        {&st.collection, "collection"},
        {&st.ispresent, "__ispresent__"},    {&st.index, "__index_in_ref__"},
        {&st.capture_type, "capture_type"},  {&st.automatic, "auto"},
        {&st.single, "single"},              {&st.notations, "notations"},
    };
    for (const auto& [slot, text] : names) {
        *slot = PyUnicode_InternFromString(text);
        if (!*slot) return -1;
    }
    return 0;
}

template <typename Visit>
int each_object(PyObject* module, Visit visit) {
    state* st = static_cast<state*>(PyModule_GetState(module));
    if (!st) return 0;
    for (PyObject** slot : {&st->singlet, &st->singlets, &st->reference, &st->collection, &st->ispresent,
                            &st->index, &st->capture_type, &st->automatic, &st->single, &st->notations})
        if (int rc = visit(slot)) return rc;
    return 0;
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    return each_object(module, [&](PyObject** slot) {
        Py_VISIT(*slot);
        return 0;
    });
}

int module_clear(PyObject* module) {
    return each_object(module, [](PyObject** slot) {
        Py_CLEAR(*slot);
        return 0;
    });
}

void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "tamsel._strict",
    nullptr,
    sizeof(state),
    methods,
    slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace

PyMODINIT_FUNC PyInit__strict() { return PyModuleDef_Init(&definition); }
