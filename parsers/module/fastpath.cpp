#include "module/fastpath.hpp"

#include <atomic>
#include <cstdint>

namespace tamsel {

namespace {

// What module initialisation found about the host's object layouts; the same
// for every interpreter in the process.
std::atomic<bool> layouts_known{false};
std::atomic<bool> keys_kind_known{false};

// The leading fields of the host's property, staticmethod and dict-keys
// objects (unchanged from 3.12 to 3.13). Module initialisation checks them
// against objects whose content it knows before anything relies on them.
struct property_layout {
    PyObject_HEAD
    PyObject* get;
    PyObject* set;
    PyObject* del;
};

struct staticmethod_layout {
    PyObject_HEAD
    PyObject* callable;
};

struct keys_layout {
    Py_ssize_t refcnt;
    uint8_t log2_size;
    uint8_t log2_index_bytes;
    uint8_t kind;  // 0: any keys; 1 and 2: exact strs only
};

uint8_t keys_kind(PyObject* d) {
    return reinterpret_cast<const keys_layout*>(reinterpret_cast<PyDictObject*>(d)->ma_keys)->kind;
}

void fields_of(PyObject* descriptor, PyObject* out[3]) {
    out[0] = out[1] = out[2] = nullptr;
    if (Py_IS_TYPE(descriptor, &PyProperty_Type)) {
        auto* p = reinterpret_cast<property_layout*>(descriptor);
        out[0] = p->get;
        out[1] = p->set;
        out[2] = p->del;
    } else if (Py_IS_TYPE(descriptor, &PyStaticMethod_Type)) {
        out[0] = reinterpret_cast<staticmethod_layout*>(descriptor)->callable;
    }
}

}  // namespace

bool str_keys_only(PyObject* d) {
    if (keys_kind_known.load(std::memory_order_relaxed)) return keys_kind(d) != 0;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

namespace {

// Whether the recorded group at `group` (the descriptor, then the functions
// it held) still holds them.
bool holds_recorded(PyObject* const* group) {
    PyObject* now[3];
    fields_of(group[0], now);
    for (int k = 0; k < 3; ++k)
        if ((now[k] ? now[k] : Py_None) != group[1 + k]) return false;
    return true;
}

}  // namespace

bool parts_intact(PyObject* parts) {
    if (!layouts_known.load(std::memory_order_relaxed) || !parts) return false;
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4)
        if (!holds_recorded(items + i)) return false;
    return true;
}

bool descriptor_intact(PyObject* parts, PyObject* descriptor) {
    if (!layouts_known.load(std::memory_order_relaxed) || !parts) return false;
    PyObject** items = &PyTuple_GET_ITEM(parts, 0);
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(parts); i < n; i += 4)
        if (items[i] == descriptor) return holds_recorded(items + i);
    return false;
}

ref snapshot_parts(PyObject* cls) {
    // Verify the layouts on objects whose content is known.
    {
        ref fn = ref::borrow(reinterpret_cast<PyObject*>(&PyUnicode_Type));
        ref p = ref::steal(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyProperty_Type), fn.get(),
                                                        Py_None, fn.get(), nullptr));
        ref sm = ref::steal(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), fn.get()));
        PyObject* f[3];
        fields_of(p.get(), f);
        PyObject* g[3];
        fields_of(sm.get(), g);
        layouts_known = f[0] == fn.get() && f[1] == nullptr && f[2] == fn.get() && g[0] == fn.get();
        ref d = ref::steal(PyDict_New());
        check_int(PyDict_SetItemString(d.get(), "a", Py_None));
        const bool str_kind = keys_kind(d.get()) != 0;
        ref one = ref::steal(PyLong_FromLong(1));
        check_int(PyDict_SetItem(d.get(), one.get(), Py_None));
        keys_kind_known = str_kind && keys_kind(d.get()) == 0;
    }
    ref parts = ref::steal(PyList_New(0));
    PyObject* ns = reinterpret_cast<PyTypeObject*>(cls)->tp_dict;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(ns, &pos, &key, &value)) {
        if (!Py_IS_TYPE(value, &PyProperty_Type) && !Py_IS_TYPE(value, &PyStaticMethod_Type)) continue;
        PyObject* f[3];
        fields_of(value, f);
        PyObject* group[] = {value, f[0] ? f[0] : Py_None, f[1] ? f[1] : Py_None, f[2] ? f[2] : Py_None};
        for (PyObject* o : group) check_int(PyList_Append(parts.get(), o));
    }
    return ref::steal(PyList_AsTuple(parts.get()));
}

}  // namespace tamsel
