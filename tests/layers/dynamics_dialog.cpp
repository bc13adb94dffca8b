// Compiled with the numeric core's include folders only: the dialog is a
// layer above it, so its header is not there to find.
#include "dialog/messages.h"
