// Per-module state: everything the module owns lives here, reached from each
// callable through the module object it keeps, so that several module objects
// (re-import, subinterpreters) never share anything.
#pragma once

#include "module/handle.hpp"

namespace tamsel {

// Interned strings: (C++ member, text). Attribute names, keyword names and
// the literal values the behaviour compares against.
#define TAMSEL_STRINGS(X)                                                  \
    X(name, "name")                                                        \
    X(notations, "notations")                                              \
    X(capture_type, "capture_type")                                        \
    X(capture, "capture")                                                  \
    X(helptext, "helptext")                                                \
    X(default_, "default")                                                 \
    X(required, "required")                                                \
    X(reference, "reference")                                              \
    X(skip, "skip")                                                        \
    X(auto_help, "auto_help")                                              \
    X(help_notations, "help_notations")                                    \
    X(application_name, "application_name")                                \
    X(application_version, "application_version")                          \
    X(application_description, "application_description")                  \
    X(parent, "parent")                                                    \
    X(collection, "collection")                                            \
    X(base, "base")                                                        \
    X(ispresent, "__ispresent__")                                          \
    X(notation_in_ref, "__notation_in_ref__")                              \
    X(index_in_ref, "__index_in_ref__")                                    \
    X(present_p, "__present__")                                            \
    X(notpresent_p, "__notpresent__")                                      \
    X(notation_p, "__notation__")                                          \
    X(index_p, "__index__")                                                \
    X(usage_p, "__usage__")                                                \
    X(readonly_p, "__readonly__")                                          \
    X(base_p, "__base__")                                                  \
    X(parse_m, "__parse__")                                                \
    X(partial_m, "__partial__")                                            \
    X(helptext_m, "__helptext__")                                          \
    X(object_m, "__object__")                                              \
    X(singlet_m, "__singlet__")                                            \
    X(singlets_m, "__singlets__")                                          \
    X(version_checker, "__version_format_checker__")                       \
    X(allowed_capture_types, "__allowed_capture_types__")                  \
    X(attrs, "__attrs__")                                                  \
    X(strerror, "__strerror__")                                            \
    X(boolerror, "__boolerror__")                                          \
    X(iterablerror, "__iterablerror__")                                    \
    X(capturetyperror, "__capturetyperror__")                              \
    X(format, "format")                                                    \
    X(get_terminal_size, "get_terminal_size")                              \
    X(columns, "columns")                                                  \
    X(shutil, "shutil")                                                    \
    X(exit, "exit")                                                        \
    X(exit_code, "exit_code")                                              \
    X(acknowledgement, "acknowledgement")                                  \
    X(usage, "usage")                                                      \
    X(raise_errors, "raise_errors")                                        \
    X(raise_error, "raise_error")                                          \
    X(order, "order")                                                      \
    X(auto_, "auto")                                                       \
    X(single, "single")                                                    \
    X(boolean, "boolean")                                                  \
    X(present, "present")                                                  \
    X(notpresent, "notpresent")                                            \
    X(notation, "notation")                                                \
    X(index, "index")                                                      \
    X(empty, "")                                                           \
    X(dash, "-")                                                           \
    X(underscore, "_")                                                     \
    X(k_capture_type, "capture-type")                                      \
    X(k_auto_help, "auto-help")                                            \
    X(k_help_notations, "help-notations")                                  \
    X(k_application_name, "application-name")                              \
    X(k_application_version, "application-version")                        \
    X(k_application_description, "application-description")                \
    X(replace, "replace")                                                  \
    X(values, "values")                                                    \
    X(items, "items")                                                      \
    X(open_usage, "[ ")                                                    \
    X(close_usage, " ]")                                                   \
    X(lbracket, "[")                                                       \
    X(rbracket, "]")                                                       \
    X(value_piece_end, " [VALUE]]")                                        \
    X(many_piece_end, " [...]]")                                           \
    X(value_usage_end, " [VALUE] ]")                                       \
    X(many_usage_end, " [...] ]")                                          \
    X(bar, " | ")                                                          \
    X(newline, "\n")                                                       \
    X(version_mark, " v")                                                  \
    X(colon_blank, ": ")                                                   \
    X(dunder_class, "__class__")                                           \
    X(value_in_reference_m, "__value_in_reference__")                      \
    X(indices_of_reference_m, "__indices_of_reference__")                  \
    X(value, "value")                                                      \
    X(index_to_check, "index_to_check")                                    \
    X(qualname, "__qualname__")                                            \
    X(module_, "__module__")                                               \
    X(builtins, "builtins")                                                \
    X(iter_m, "__iter__")                                                  \
    X(print_, "print")

// The objects the state owns: (C++ member, what it holds). Traverse and
// clear are generated from this one list.
#define TAMSEL_OBJECTS(X)                                                                      \
    X(singlet, "the class `singlet`")                                                          \
    X(singlets, "the class `singlets`")                                                        \
    X(typing, "the module `typing`")                                                           \
    X(typevar, "the type variable `default`")                                                  \
    X(typing_iterable, "typing.Iterable")                                                      \
    X(parameter_error, "the error classes")                                                    \
    X(argument_error, "")                                                                      \
    X(parse_error, "")                                                                         \
    X(capture_types, "(\"auto\", \"single\", \"boolean\"), fixed")                       \
    X(default_help_notations, "(\"--help\", \"-h\")")                                      \
    X(empty_tuple, "()")                                                                       \
    X(minus_one, "the int -1")                                                                 \
    X(singlet_parts, "descriptors of each class with the functions they held (reading/plain.cpp)") \
    X(singlets_parts, "")                                                                      \
    X(object_class_descriptor, "object's own `__class__`")                                    \
    X(scan_snapshot, "the tokens of the argument list scanned last (argument/scan.cpp)")        \
    X(scan_firsts, "their first positions, once the same tokens came again")

// The instance attributes operations read (TAMSEL_STRINGS names), by a small
// id: a plain record is read in one pass over its dict into a table by id
// (reading/context.cpp).
#define TAMSEL_FIELDS(X)                                                                                    \
    X(name) X(notations) X(capture_type) X(helptext) X(default_) X(required) X(reference) X(auto_help)     \
    X(help_notations) X(application_name) X(application_version) X(application_description) X(parent)      \
    X(collection) X(base) X(ispresent) X(notation_in_ref) X(index_in_ref) X(parse_m) X(partial_m)           \
    X(helptext_m) X(object_m) X(singlet_m) X(singlets_m) X(version_checker) X(allowed_capture_types)        \
    X(attrs) X(value_in_reference_m) X(indices_of_reference_m)

// Each entry of TAMSEL_FIELDS becomes an enumerator f_<member> in list order, so f_name is 0,
// f_notations 1 and so on; field_count lands one past the last and equals the number of entries,
// 29 as the list stands.
#define TAMSEL_FIELD_ID(id) f_##id,
enum field_id : unsigned char { TAMSEL_FIELDS(TAMSEL_FIELD_ID) field_count };
// record_slot::known in context.hpp records each read field as the bit 1 << id of a uint32_t, so a
// 33rd field would have no bit; adding one more entry to TAMSEL_FIELDS past 32 stops the build
// here.
static_assert(field_count <= 32, "field ids are bits of a 32-bit mask");
#undef TAMSEL_FIELD_ID

// Maps an interned name to its field id by hashing the name's address into an open-addressed table
// of 128 buckets with linear probing; lookups compare pointers only, so an equal but distinct str
// never finds an id.
struct field_table {
    // Marks an empty bucket and is also the answer for a name with no id; as field_count is at
    // most 32, it can never be a real id.
    static constexpr unsigned char none = 0xff;
    // names[id] is the interned str of that id; id_of confirms a bucket's id by comparing this
    // pointer with the one asked about.
    PyObject* names[field_count] = {};
    // Has no initializer, so it must hold `none` in every unused bucket before id_of runs; with at
    // most 32 ids stored once each in 128 buckets, at least 96 stay empty and every probe reaches
    // one.
    unsigned char by_address[128];
    // Drops the low four address bits, which allocation alignment keeps largely constant, and
    // keeps the next seven: an address 0x7f001230 gives (0x7f001230 >> 4) & 127 = 0x23, bucket 35.
    static size_t bucket(PyObject* p) noexcept { return (reinterpret_cast<size_t>(p) >> 4) & 127; }
    // The id of the interned name `p`, or `none`.
    unsigned char id_of(PyObject* p) const noexcept {
        // The probe wraps from bucket 127 back to 0 through the mask; the only exit is the return
        // below.
        for (size_t i = bucket(p);; i = (i + 1) & 127) {
            const unsigned char id = by_address[i];
            // Ends at the first empty bucket (the name has no id) or at the bucket whose id names
            // exactly `p`; a bucket holding another name's id is stepped over.
            if (id == none || names[id] == p) return id;
        }
    }
};

// One per module object, reached with state_of; every owned pointer starts null so clearing a
// half-built state drops only what was made.
struct module_state {
    // Not counted as a reference: the module owns this state, so a counted reference back to it
    // would keep the module alive by itself.
    PyObject* module = nullptr;  // borrowed: the state lives inside it
    PyTypeObject* function_type = nullptr;
// Expands to one owned PyObject* per TAMSEL_OBJECTS entry; the descriptive text of each entry is
// discarded by this expansion.
#define TAMSEL_DECLARE(id, what) PyObject* id = nullptr;
    TAMSEL_OBJECTS(TAMSEL_DECLARE)
#undef TAMSEL_DECLARE
    // Type version tags of the two classes right after creation: while a
    // class still carries its tag, its namespace is unchanged since import.
    unsigned int singlet_tag = 0;
    unsigned int singlets_tag = 0;
    int scan_repeats = 0;  // scans of the tokens in scan_snapshot

    // One pointer per TAMSEL_STRINGS entry, named by its member; field_table compares addresses,
    // so callers must pass these exact objects (st.s.name, not another "name" str) for a read to
    // use its field id.
    struct strings_t {
#define TAMSEL_DECLARE(id, text) PyObject* id = nullptr;
        TAMSEL_STRINGS(TAMSEL_DECLARE)
#undef TAMSEL_DECLARE
    } s;
    // Indexed by the interned names that TAMSEL_FIELDS lists; context::plain_field uses
    // st.fields.id_of to remember each such read as a bit of record_slot::known.
    field_table fields;
};

extern PyModuleDef module_def;

// Precondition: `module` is an instance of module_def, whose per-module state is a module_state;
// the pointer from PyModule_GetState is dereferenced without a check.
inline module_state& state_of(PyObject* module) {
    return *static_cast<module_state*>(PyModule_GetState(module));
}

// Follows the tp_traverse convention: returns the first nonzero result of `visit`, or 0 after
// visiting every owned object.
int state_traverse(module_state& st, visitproc visit, void* arg);
void state_clear(module_state& st);
// Must run before any lookup through `fields` or any use of `s`, both of which hold null pointers
// until the strings exist.
void state_init_strings(module_state& st);

}  // namespace tamsel
