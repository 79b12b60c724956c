// The framework's helpers: aligned text and formatted text in the CORE's workspace arena.
#pragma once

#include "framework/aligned_text.h"
#include "framework/mralloc.h"
#include "framework/workspace_text.h"
