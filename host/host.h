// Everything the plug-in may call of the host.
#pragma once

#include "host/launchers.h"
#include "host/registry.h"
#include "host/scene.h"
#include "host/strings.h"
#include "host/types.h"
#include "host/exchange.h"
