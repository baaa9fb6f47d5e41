// A file of the update layer that reaches up into the application: the layer check refuses it.
#pragma once

#include "app/shell.h"
#include "package/package.h"
