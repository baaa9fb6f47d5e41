// A file of the package layer that reaches into the simulator: the layer check refuses it.
#include "seams/window.h"
#include "sim/simulator.h"
