// The command-line parser of KVSTORE<KVAL> (KVSTORE::parse_args, declared with the store) and
// its usage-text substitution.
#pragma once

#include <string>

#include "util/kvstore.h"

// Working limits of the parser.
constexpr int ARG_TEXT_MAX = 259;        // characters kept of an argument's name and value
constexpr int ARG_NAME_LIST_SIZE = 8192; // buffer of a list of names in a message
constexpr int USAGE_TEXT_SIZE = 8192;    // buffer of the usage text after substitution
constexpr int USAGE_NAME_MAX = 255;      // characters kept of a name captured for substitution

// The usage text with each '$' that follows an option name (-name or /name, up to white
// space, ':' or '=') replaced by the current text of that store entry; a '$' of an unknown
// name is dropped, a newline forgets the name. Texts without '$' come back unchanged. Cut to
// USAGE_TEXT_SIZE - 1 characters.
std::string substitute_usage(const KVSTORE<KVAL> &store, const char *usage);
