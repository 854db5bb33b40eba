// Parsing one argument against a search index that a caller may share
// between the arguments it parses.
#pragma once

#include "argument/search.hpp"

namespace tamsel::argument {

// self.__parse__(*refs, capture_type=capture_type, raise_errors=raise_errors)
// as our own operation computes it.
ref parse_with(module_state& st, PyObject* self, search_index& refs, PyObject* capture_type, PyObject* raise_errors);

}  // namespace tamsel::argument
