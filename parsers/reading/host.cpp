/*
 * Lets the reading code take a property's or static method's functions, an instance dict, or a
 * dict's "only exact-str keys" flag directly from the host's private structures, on the 3.12 and
 * 3.13 series only. verify must run first: it checks that the running interpreter is the series
 * this build targets and tests the layouts on objects whose contents it knows. A pass is kept in a
 * process-wide flag, which open reports. Every reader checks open before touching a structure and
 * otherwise gives its "unknown" answer. Outside the supported range, each public function compiles
 * straight to that answer.
 */
#include "reading/host.hpp"

#include <atomic>
#include <cstdint>

namespace tamsel::reading::host {

namespace {

// The same for every interpreter in the process.
std::atomic<bool> verified{false};

#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
// The leading fields of the host's property, staticmethod and dict-keys
// objects, as 3.12 and 3.13 lay them out.
struct property_layout {
    // raw_fields reads get, set and del at the offsets that follow the header, so their order here
    // must match the host's order.
    PyObject_HEAD
    PyObject* get;
    PyObject* set;
    PyObject* del;
};

struct staticmethod_layout {
    PyObject_HEAD
    PyObject* callable;
};

// Only the prefix up to kind is declared. keys_kind reaches kind through a cast of ma_keys, so the
// fields before it must keep their sizes and order.
struct keys_layout {
    Py_ssize_t refcnt;
    uint8_t log2_size;
    uint8_t log2_index_bytes;
    uint8_t kind;  // 0: any keys; 1 and 2: exact strs only
};

// `d` must be a dict. The type is not checked here.
uint8_t keys_kind(PyObject* d) {
    return reinterpret_cast<const keys_layout*>(reinterpret_cast<PyDictObject*>(d)->ma_keys)->kind;
}

// A static method fills only out[0] and leaves the other two NULL. Any other type leaves all three
// NULL.
void raw_fields(PyObject* descriptor, PyObject* out[3]) {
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

// The layouts hold what objects of known content hold.
bool layouts_as_expected() {
    PyObject* fn = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    // The pattern is (function, absent, function), so a getter and deleter read at the wrong
    // offsets cannot match it. The check below also expects the host to store the None setter as
    // NULL.
    PyObject* p = PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyProperty_Type), fn, Py_None, fn,
                                               nullptr);
    // Each object is built only if the one before it was, so any failure skips the checks and
    // leaves ok false.
    PyObject* sm = p ? PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), fn) : nullptr;
    PyObject* d = sm ? PyDict_New() : nullptr;
    bool ok = false;
    if (d) {
        PyObject *f[3], *g[3];
        raw_fields(p, f);
        raw_fields(sm, g);
        ok = f[0] == fn && f[1] == nullptr && f[2] == fn && g[0] == fn;
        PyObject* one = PyLong_FromLong(1);
        // A dict holding only the str key "a" must report a non-zero kind. Adding the int key 1
        // must then turn it to 0, so the kind field is tested in both directions.
        if (ok && one && PyDict_SetItemString(d, "a", Py_None) == 0) {
            const bool str_kind = keys_kind(d) != 0;
            ok = str_kind && PyDict_SetItem(d, one, Py_None) == 0 && keys_kind(d) == 0;
        } else {
            ok = false;
        }
        Py_XDECREF(one);
    }
    Py_XDECREF(d);
    Py_XDECREF(sm);
    Py_XDECREF(p);
    // This clears any error raised while building the probes, so verify never raises.
    if (PyErr_Occurred()) PyErr_Clear();
    return ok;
}
#endif

}  // namespace

bool verify() noexcept {
#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
    if constexpr (compiled_open) {
        // The interpreter running us must be of the series we were built for.
        const unsigned long series = Py_Version & 0xFFFF0000UL;
        if (series == (unsigned long)(PY_VERSION_HEX & 0xFFFF0000) && layouts_as_expected()) {
            // The flag only ever goes from false to true, and no other data is published through
            // it.
            verified.store(true, std::memory_order_relaxed);
            return true;
        }
    }
#endif
    return false;
}

// This is false in a closed build even after verify.
bool open() noexcept { return compiled_open && verified.load(std::memory_order_relaxed); }

bool descriptor_fields(PyObject* descriptor, PyObject* out[3]) noexcept {
    out[0] = out[1] = out[2] = nullptr;
#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
    if (!open()) return false;
    // The type is checked here so that raw_fields never casts any other object to a property or
    // static method layout.
    if (!Py_IS_TYPE(descriptor, &PyProperty_Type) && !Py_IS_TYPE(descriptor, &PyStaticMethod_Type)) return false;
    raw_fields(descriptor, out);
    return true;
#else
    (void)descriptor;
    return false;
#endif
}

PyObject* instance_dict(PyObject* o) noexcept {
#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
    if (open()) {
        // This gives the address of the dict slot. A slot that holds NULL means no dict exists
        // yet, and NULL is returned.
        PyObject** slot = _PyObject_GetDictPtr(o);
        if (slot) return *slot;
        // Any error left by the lookup is cleared so the function stays non-raising, and the
        // caller reads generically.
        PyErr_Clear();
    }
#else
    (void)o;
#endif
    return nullptr;
}

int str_keys_only(PyObject* d) noexcept {
#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
    // A non-zero kind means exact-str keys only, so the result is 1. Kind 0 gives 0.
    if (open()) return keys_kind(d) != 0;
#else
    (void)d;
#endif
    return -1;
}

}  // namespace tamsel::reading::host
