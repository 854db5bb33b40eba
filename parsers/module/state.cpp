#include "module/state.hpp"

namespace tamsel {

int state_traverse(module_state& st, visitproc visit, void* arg) {
    Py_VISIT(st.function_type);
    Py_VISIT(st.singlet);
    Py_VISIT(st.singlets);
    Py_VISIT(st.typing);
    Py_VISIT(st.typevar);
    Py_VISIT(st.typing_iterable);
    Py_VISIT(st.parameter_error);
    Py_VISIT(st.argument_error);
    Py_VISIT(st.parse_error);
    Py_VISIT(st.capture_types);
    Py_VISIT(st.default_help_notations);
    Py_VISIT(st.singlet_keys);
    Py_VISIT(st.singlets_keys);
    Py_VISIT(st.empty_tuple);
    Py_VISIT(st.singlet_parts);
    Py_VISIT(st.singlets_parts);
    Py_VISIT(st.object_class_descriptor);
    Py_VISIT(st.minus_one);
    return 0;
}

void state_clear(module_state& st) {
    Py_CLEAR(st.function_type);
    Py_CLEAR(st.singlet);
    Py_CLEAR(st.singlets);
    Py_CLEAR(st.typing);
    Py_CLEAR(st.typevar);
    Py_CLEAR(st.typing_iterable);
    Py_CLEAR(st.parameter_error);
    Py_CLEAR(st.argument_error);
    Py_CLEAR(st.parse_error);
    Py_CLEAR(st.capture_types);
    Py_CLEAR(st.default_help_notations);
    Py_CLEAR(st.singlet_keys);
    Py_CLEAR(st.singlets_keys);
    Py_CLEAR(st.empty_tuple);
    Py_CLEAR(st.singlet_parts);
    Py_CLEAR(st.singlets_parts);
    Py_CLEAR(st.object_class_descriptor);
    Py_CLEAR(st.minus_one);
#define TAMSEL_CLEAR(id, text) Py_CLEAR(st.s.id);
    TAMSEL_STRINGS(TAMSEL_CLEAR)
#undef TAMSEL_CLEAR
}

void state_init_strings(module_state& st) {
#define TAMSEL_INIT(id, text)                          \
    st.s.id = PyUnicode_InternFromString(text);        \
    if (!st.s.id) throw_error();
    TAMSEL_STRINGS(TAMSEL_INIT)
#undef TAMSEL_INIT
}

}  // namespace tamsel
