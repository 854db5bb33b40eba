#include "module/handle.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tamsel {

namespace {

// Lowest address the current thread's stack may reach before we refuse to go
// deeper; 1 when the bounds are unknown (then only the interpreter's own
// limit applies).
thread_local std::uintptr_t stack_floor __attribute__((tls_model("initial-exec"))) = 0;

// Nesting depth of calls through the binding layer on the current thread.
// Walks over group trees recurse through Python-level calls of our own
// functions; the interpreter's recursion limit bounds them before the C stack
// runs out. initial-exec: a plain thread-pointer offset instead of a
// __tls_get_addr call on every operation.
thread_local int call_depth __attribute__((tls_model("initial-exec"))) = 0;

constexpr const char* in_call = " in a tamsel.parsers call";

std::uintptr_t compute_floor() noexcept {
    std::uintptr_t floor = 1;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size) {
            // Room for one more level of our calls and whatever the
            // interpreter does before it notices the error.
            size_t margin = size / 4;
            constexpr size_t most = size_t{256} * 1024;
            if (margin > most) margin = most;
            floor = reinterpret_cast<std::uintptr_t>(low) + margin;
        }
        pthread_attr_destroy(&attr);
    }
    return floor;
}

}  // namespace

namespace {

// The main thread's floor, found once per process: there the host's thread
// library reads /proc/self/maps to find the stack. Any other thread's
// bounds are in its descriptor, cheap to read.
std::atomic<std::uintptr_t> main_floor{0};

bool on_main_thread() noexcept { return syscall(SYS_gettid) == getpid(); }

}  // namespace

// Found on a thread's first entry, however deep the thread already is: a
// first call near the end of a small stack must end in RecursionError.
bool stack_exhausted() noexcept {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (!stack_floor) {
        if (on_main_thread()) {
            std::uintptr_t floor = main_floor.load(std::memory_order_relaxed);
            if (!floor) {
                floor = compute_floor();
                main_floor.store(floor, std::memory_order_relaxed);
            }
            stack_floor = floor;
        } else {
            stack_floor = compute_floor();
        }
    }
    return here < stack_floor;
}

recursion_guard::recursion_guard(const char* where) {
    if (stack_exhausted()) {
        PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
        throw_error();
    }
    if (Py_EnterRecursiveCall(where)) throw_error();
    kind_ = level;
}

recursion_guard::recursion_guard(binding_call_t) {
    if (call_depth + 1 > Py_GetRecursionLimit()) {
        PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded");
        throw_error();
    }
    if (stack_exhausted()) {
        PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", in_call);
        throw_error();
    }
    if (Py_EnterRecursiveCall(in_call)) throw_error();
    ++call_depth;
    kind_ = call_level;
}

recursion_guard::recursion_guard(quiet_t) noexcept {
    if (stack_exhausted()) return;
    if (Py_EnterRecursiveCall("")) {
        PyErr_Clear();
        return;
    }
    kind_ = level;
}

void recursion_guard::leave() noexcept {
    Py_LeaveRecursiveCall();
    if (kind_ == call_level) --call_depth;
}

}  // namespace tamsel
