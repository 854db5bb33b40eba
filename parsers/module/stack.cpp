#include "module/handle.hpp"

#include <pthread.h>

#include <cstdint>

namespace tamsel {

namespace {

// Lowest address the current thread's stack may reach before we refuse to go
// deeper; 1 when the bounds are unknown (then only the interpreter's own
// limit applies).
thread_local std::uintptr_t stack_floor __attribute__((tls_model("initial-exec"))) = 0;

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

bool stack_exhausted() noexcept {
    if (!stack_floor) stack_floor = compute_floor();
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor;
}

}  // namespace tamsel
