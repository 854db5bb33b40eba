// (being replaced by parsers/reading/)
#include "module/fastpath.hpp"

#include "reading/host.hpp"
#include "reading/plain.hpp"

namespace tamsel {

// It asks reading::host first, and a negative answer means that call could not tell. Only in that
// case is every key scanned here. An empty dict counts as true.
bool str_keys_only(PyObject* d) {
    const int known = reading::host::str_keys_only(d);
    if (known >= 0) return known == 1;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

// It walks parts four items at a time: the descriptor, then the three fields it held when the
// class was built. Each field is compared by identity with the descriptor's current field, and a
// NULL field stands for None. It returns false when the host view is not open or parts is NULL.
bool parts_intact(PyObject* parts) {
    if (!reading::host::open() || !parts) return false;
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4) {
        PyObject* now[3];
        if (!reading::host::descriptor_fields(items[i], now)) return false;
        for (int k = 0; k < 3; ++k)
            if ((now[k] ? now[k] : Py_None) != items[i + 1 + k]) return false;
    }
    return true;
}

// It makes the same check as parts_intact, but only for the first group whose descriptor is this
// very object. An object that is not found gives false.
bool descriptor_intact(PyObject* parts, PyObject* descriptor) {
    if (!reading::host::open() || !parts) return false;
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4) {
        if (items[i] != descriptor) continue;
        PyObject* now[3];
        if (!reading::host::descriptor_fields(items[i], now)) return false;
        for (int k = 0; k < 3; ++k)
            if ((now[k] ? now[k] : Py_None) != items[i + 1 + k]) return false;
        return true;
    }
    return false;
}

}  // namespace tamsel
