// Reads of the host's private object layouts, in one place.
//
// They let the library tell, without running code, that a property or a
// static method of our classes still holds the function it was built with,
// and that a dict holds only exact-str keys. They are made only on the
// interpreter versions they were verified on (3.12 and 3.13), only after
// module initialisation checked them on objects whose content it knows, and
// never in a build made with TAMSEL_CLOSED_HOST. Anywhere else every answer
// is "unknown" and the library reads generically: slower, never wrong.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tamsel::reading::host {

#if !defined(TAMSEL_CLOSED_HOST) && PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000
inline constexpr bool compiled_open = true;
#else
inline constexpr bool compiled_open = false;
#endif

// Checks the layouts on known objects (module initialisation); false when
// they cannot be used in this process. Never raises.
bool verify() noexcept;

// Whether the layouts are in use.
bool open() noexcept;

// The functions a property (get, set, delete) or a static method (its
// callable, then two NULLs) holds; false when `descriptor` is neither or the
// layouts are closed.
bool descriptor_fields(PyObject* descriptor, PyObject* out[3]) noexcept;

// Whether every key of the exact dict `d` is an exact str: 1 or 0, or -1 when
// only a walk over its keys can tell (layouts closed).
int str_keys_only(PyObject* d) noexcept;

// The instance dict of `o` (borrowed), or NULL when it has none or the
// layouts are closed (then nothing is read directly).
PyObject* instance_dict(PyObject* o) noexcept;

}  // namespace tamsel::reading::host
