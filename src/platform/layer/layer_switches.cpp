/*
 * Tells whether an argument is the ASPI-only switch, lowering only capital letters in the argument
 * before comparing.
 */
#include "platform/layer/layer_switches.h"

#include <algorithm>

namespace romlift::layer {

bool isAspiOnlySwitch(std::string_view arg) {
  // The four-iterator form also fails when the lengths differ, so neither a prefix nor a longer
  // argument matches.
  return std::equal(arg.begin(), arg.end(), kAspiOnlySwitch.begin(), kAspiOnlySwitch.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace romlift::layer
