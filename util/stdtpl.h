// The store templates of the utility library: HASHLIST, KVAL, KVSTORE<KVAL> and its
// command-line parser.
#pragma once

#include "util/hashlist.h"
#include "util/kval.h"
#include "util/kvstore.h"
#include "util/parse_args.h"
