// The names a user may give the console's drives for "--drive": the SCSI generic layer's
// ("/dev/sg1", "/dev/sr0", "2:0:0:0") and the simulated ones ("0:1", adapter:target).
#pragma once

#include <vector>

#include "app/drive_choice.h"
#include "platform/linux_sg/sg_layer.h"
#include "sim/scenario.h"

namespace romlift::posix {

std::vector<app::ChoosableDrive> choosableOf(const linux_sg::SgLayer& drives);
std::vector<app::ChoosableDrive> choosableOf(const sim::Scenario& scenario);

}  // namespace romlift::posix
