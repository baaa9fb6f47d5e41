#include "programs/console/console_window.h"
