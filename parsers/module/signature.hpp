// Parameter lists written once. A table `OP_PARAMS(P, V)` names the
// parameters of one operation in code order: P(name) for each parameter that
// the binding layer hands over in `call_args`, V(name) for the `*name`
// parameter (handed over as `call_args::varargs`). The same table makes the
// operation's index enum and the parameter list its function is built with,
// so the two cannot drift apart.
#pragma once

// Enumerators p_<name>, r_<name>, f_<name>: the position of each bound argument.
#define TAMSEL_ENUM_P(name) p_##name,
#define TAMSEL_ENUM_R(name) r_##name,
#define TAMSEL_ENUM_F(name) f_##name,
#define TAMSEL_SKIP(name)

// The parameter list as Python writes it, without defaults: each entry adds
// ", name" (or ", *name"); the leading separator is skipped by
// TAMSEL_PARAM_LIST.
#define TAMSEL_TEXT(name) ", " #name
#define TAMSEL_VARARGS_TEXT(name) ", *" #name
#define TAMSEL_PARAM_LIST(TABLE) (TABLE(TAMSEL_TEXT, TAMSEL_VARARGS_TEXT) + 2)
