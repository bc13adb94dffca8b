// Compiled with the numeric core's include folders only: the plug-in links
// the replacement host's libraries but sees only the host's declarations.
#include "simhost/plugin/scene.h"
