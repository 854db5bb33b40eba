/*
 * Sets up and tears down the module state: the garbage collector visits and clears `function_type`
 * and each object listed in `TAMSEL_OBJECTS`, the listed strings are interned, and each field's
 * name is hashed into an address-keyed lookup table.
 */
#include "module/state.hpp"

namespace tamsel {

int state_traverse(module_state& st, visitproc visit, void* arg) {
    Py_VISIT(st.function_type);
#define TAMSEL_VISIT(id, what) Py_VISIT(st.id);
    TAMSEL_OBJECTS(TAMSEL_VISIT)
#undef TAMSEL_VISIT
    return 0;
}

void state_clear(module_state& st) {
    Py_CLEAR(st.function_type);
#define TAMSEL_CLEAR(id, what) Py_CLEAR(st.id);
    TAMSEL_OBJECTS(TAMSEL_CLEAR)
#undef TAMSEL_CLEAR
#define TAMSEL_CLEAR_STRING(id, text) Py_CLEAR(st.s.id);
    TAMSEL_STRINGS(TAMSEL_CLEAR_STRING)
#undef TAMSEL_CLEAR_STRING
}

void state_init_strings(module_state& st) {
#define TAMSEL_INIT(id, text)                          \
    st.s.id = PyUnicode_InternFromString(text);        \
    if (!st.s.id) throw_error();
    TAMSEL_STRINGS(TAMSEL_INIT)
#undef TAMSEL_INIT
    field_table& t = st.fields;
    // Every slot starts as `none`, so the probe below stops at the first unused one.
    for (unsigned char& id : t.by_address) id = field_table::none;
// The field names point at the strings interned just above, so the strings must be made first.
#define TAMSEL_FIELD(id) t.names[f_##id] = st.s.id;
    TAMSEL_FIELDS(TAMSEL_FIELD)
#undef TAMSEL_FIELD
    for (unsigned char id = 0; id < field_count; ++id) {
        // Linear probing: a taken slot moves the search one slot on, wrapping with `& 127`, so a
        // taken slot 127 is followed by slot 0.
        size_t i = field_table::bucket(t.names[id]);
        while (t.by_address[i] != field_table::none) i = (i + 1) & 127;
        t.by_address[i] = id;
    }
}

}  // namespace tamsel
