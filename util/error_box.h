// The one modal box the utility layer shows on its own. The window layer installs a handler
// that shows a real box; without one (tests, command-line tools) the text goes to standard
// output.
#pragma once

using ERROR_BOX_HANDLER = void (*)(const char *caption, const char *text);

void set_error_box_handler(ERROR_BOX_HANDLER handler);
void show_error_box(const char *caption, const char *text);
