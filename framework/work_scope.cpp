/*
 * Forwards scope entry and exit to the global core's begin_work and end_work, and does nothing
 * when there is no core.
 */
#include "framework/work_scope.h"

#include "framework/core.h"

namespace BV {

WORK_SCOPE::WORK_SCOPE(const char *what)
{
    if (global_core != nullptr)
        global_core->begin_work(what);
}

WORK_SCOPE::~WORK_SCOPE()
{
    if (global_core != nullptr)
        global_core->end_work();
}

}  // namespace BV
