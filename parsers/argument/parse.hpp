// Parsing one argument against a tuple of reference objects.
#pragma once

#include "reading/context.hpp"

namespace tamsel::argument {

// self.__parse__(*objects, capture_type=capture_type, raise_errors=raise_errors)
// as our own operation computes it; `objects` is a tuple.
ref parse_with(reading::context& ctx, PyObject* self, PyObject* objects, PyObject* capture_type,
               PyObject* raise_errors);

}  // namespace tamsel::argument
