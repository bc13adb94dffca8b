// Compiled with vibrel-host's include folders: the plug-in's dialog is not
// among them; the host reaches the plug-in only through its exports.
#include "dialog/settings_dialog.h"
