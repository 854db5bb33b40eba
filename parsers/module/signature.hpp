// Parameter lists written once. A table `OP_PARAMS(P, V)` names the
// parameters of one operation in code order: P(name) for each parameter that
// the binding layer hands over in `call_args`, V(name) for the `*name`
// parameter (handed over as `call_args::varargs`). The same table makes the
// operation's index enum and the parameter list its function is built with,
// so the two cannot drift apart.
#pragma once

// Enumerators p_<name>: the position of each bound argument. Each table's
// enum lives in a namespace of its own, named after the operation, e.g.
//   namespace parse_param { enum : int { OP_PARAMS(TAMSEL_ENUM, TAMSEL_SKIP) p_count }; }
#define TAMSEL_ENUM(name) p_##name,
#define TAMSEL_SKIP(name)

// The parameter list as Python writes it, without defaults: each entry adds
// ", name" (or ", *name"); the leading separator is skipped by
// TAMSEL_PARAM_LIST.
#define TAMSEL_TEXT(name) ", " #name
#define TAMSEL_VARARGS_TEXT(name) ", *" #name
#define TAMSEL_PARAM_LIST(TABLE) (TABLE(TAMSEL_TEXT, TAMSEL_VARARGS_TEXT) + 2)
