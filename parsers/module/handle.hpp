// Owned references and error propagation.
//
// Rules of use:
//  * `ref` is the only type that owns a reference. A raw `PyObject*` is always
//    borrowed and must not outlive the owner it was borrowed from, in
//    particular not across a call that can run Python code.
//  * Ownership is named where a pointer enters: `ref::steal(p)` takes over a
//    new reference, `ref::borrow(p)` adds one.
//  * A failed C-API call raises `error_already_set` (the Python error stays
//    set); the one boundary in the binding layer turns it back into NULL/-1.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <utility>

namespace tamsel {

// Thrown when a Python exception is set and must propagate to the caller.
struct error_already_set {};

[[noreturn]] inline void throw_error() { throw error_already_set{}; }

class ref {
public:
    ref() noexcept = default;
    ref(const ref& other) noexcept : ptr_(Py_XNewRef(other.ptr_)) {}
    ref(ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~ref() { Py_XDECREF(ptr_); }

    ref& operator=(const ref& other) noexcept {
        ref tmp(other);
        swap(tmp);
        return *this;
    }
    ref& operator=(ref&& other) noexcept {
        ref tmp(std::move(other));
        swap(tmp);
        return *this;
    }

    // Takes over a new reference; NULL means a Python error is set.
    static ref steal(PyObject* p) {
        if (!p) throw_error();
        ref r;
        r.ptr_ = p;
        return r;
    }
    // Takes over a new reference that may legitimately be NULL (no error).
    static ref steal_or_null(PyObject* p) noexcept {
        ref r;
        r.ptr_ = p;
        return r;
    }
    static ref borrow(PyObject* p) noexcept {
        ref r;
        r.ptr_ = Py_XNewRef(p);
        return r;
    }

    PyObject* get() const noexcept { return ptr_; }
    PyObject* release() noexcept { return std::exchange(ptr_, nullptr); }
    void reset() noexcept { Py_CLEAR(ptr_); }
    void swap(ref& other) noexcept { std::swap(ptr_, other.ptr_); }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

private:
    PyObject* ptr_ = nullptr;
};

// Checks the result of a C-API call that returns -1 on error.
inline int check_int(int rc) {
    if (rc < 0) throw_error();
    return rc;
}

inline Py_ssize_t check_size(Py_ssize_t n) {
    if (n < 0 && PyErr_Occurred()) throw_error();
    return n;
}

inline ref repr_of(PyObject* o) { return ref::steal(PyObject_Repr(o)); }

inline ref new_str(const char* s) { return ref::steal(PyUnicode_FromString(s)); }

inline ref get_attr(PyObject* o, PyObject* name) { return ref::steal(PyObject_GetAttr(o, name)); }

// Attribute read that tells "missing" (AttributeError) apart from other errors:
// an empty ref means the attribute does not exist.
inline ref get_optional_attr(PyObject* o, PyObject* name) {
    PyObject* result = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    if (PyObject_GetOptionalAttr(o, name, &result) < 0) throw_error();
#else
    if (_PyObject_LookupAttr(o, name, &result) < 0) throw_error();
#endif
    return ref::steal_or_null(result);
}

inline ref call(PyObject* callable) { return ref::steal(PyObject_CallNoArgs(callable)); }
inline ref call(PyObject* callable, PyObject* arg) { return ref::steal(PyObject_CallOneArg(callable, arg)); }

// Whether the current thread's C stack is nearly used up. The recursion limit
// alone does not protect it: a program may raise that limit far beyond what
// the stack holds, and walks over deep or cyclic group trees recurse in C.
bool stack_exhausted() noexcept;

// One level of recursion in C, left when the guard goes out of scope. Every
// descent through nested groups takes one, so that a deep or cyclic tree ends
// in RecursionError rather than a crash.
class recursion_guard {
public:
    // RecursionError ("maximum recursion depth exceeded" + `where`) beyond
    // the interpreter's limit or near the end of the C stack.
    explicit recursion_guard(const char* where);

    // A direct call between our operations that replaces a call through the
    // binding layer: counted like one, so the interpreter's recursion limit
    // bounds our own nesting too.
    struct binding_call_t {};
    static constexpr binding_call_t binding_call{};
    explicit recursion_guard(binding_call_t);

    // For walks that give up quietly: no error; test the guard to see
    // whether the level was entered.
    struct quiet_t {};
    static constexpr quiet_t quiet{};
    explicit recursion_guard(quiet_t) noexcept;

    ~recursion_guard() {
        if (kind_ != none) leave();
    }
    recursion_guard(const recursion_guard&) = delete;
    recursion_guard& operator=(const recursion_guard&) = delete;

    explicit operator bool() const noexcept { return kind_ != none; }

private:
    void leave() noexcept;
    enum kind : unsigned char { none, level, call_level };
    kind kind_ = none;
};

// Where the host calls into our code: runs `body` and returns its result, or
// `failed` with a Python error set. `error_already_set` already carries its
// error; any other C++ exception must not cross into C, so it becomes
// MemoryError or SystemError(`what`).
template <class Result, class Body>
Result boundary(Result failed, const char* what, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const error_already_set&) {
        return failed;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return failed;
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, what);
        return failed;
    }
}

inline ref py_bool(bool b) { return ref::borrow(b ? Py_True : Py_False); }
inline ref py_none() { return ref::borrow(Py_None); }

}  // namespace tamsel
