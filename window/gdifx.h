// The window and drawing layer: the main window and its messages (OSW), surfaces and panes
// with their primitives, fonts, and SVG images. The only way the rest of the program reaches
// the screen; no toolkit type appears behind it.
#pragma once

#include "window/brush.h"
#include "window/draw.h"
#include "window/font.h"
#include "window/font_size.h"
#include "window/hsvg.h"
#include "window/osw.h"
#include "window/osw_messages.h"
#include "window/pane.h"
#include "window/pen.h"
#include "window/svg_image.h"
#include "window/svg_parser.h"
#include "window/svg_rasterizer.h"
#include "window/window.h"
