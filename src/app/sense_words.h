// SPDX-License-Identifier: Apache-2.0
// A drive's sense data in words, beside its numbers, for the report and the console: the sense
// key's name and, for the additional sense codes a firmware update meets, what they mean.
#pragma once

#include <optional>
#include <string>

#include "drive/device.h"

namespace romlift::app {

// "medium error: write error (sense key 3, ASC 0Ch, ASCQ 00h)"; nothing for sense data in
// neither format (no sense was given).
std::optional<std::string> senseInWords(const Sense& sense);

}  // namespace romlift::app
