// The framework's controls, drawn anew every frame by their owner with the input queued since
// the last frame: buttons and button sets, the one-line text field, the vertical scroll bar,
// and the pane layout with movable borders.
#pragma once

#include "framework/button.h"
#include "framework/button_set.h"
#include "framework/input_line.h"
#include "framework/pane_set.h"
#include "framework/vscroll.h"
