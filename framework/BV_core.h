// The framework's core: the CORE application object, messages and their queues, the CONTROL
// base class and INSTRUMENT, the status line, the workspace arena and the marking of long work.
#pragma once

#include "framework/control.h"
#include "framework/core.h"
#include "framework/folders.h"
#include "framework/instrument.h"
#include "framework/mralloc.h"
#include "framework/msg.h"
#include "framework/msg_queue.h"
#include "framework/status_line.h"
#include "framework/work_scope.h"
#include "window/osw.h"
#include "window/osw_messages.h"
