// The update reaching for one route's own headers, past the route seam.
#include "drive/aspi.h"
#include "drive/aspi_route.h"
#include "drive/route.h"
