// What identification read of the package, and found for the drive it judged last, that the
// uploads go on with.
#pragma once

#include <cstdint>

#include "package/entry_lookup.h"
#include "package/package.h"

namespace romlift::update {

struct PackageReading {
  package::PackageForm form = package::PackageForm::start;
  package::ProcessValues values;
  // The drive values and the entry the last lookup found; a compressed package's upload looks
  // its drive's entry up again from here.
  package::EntryLookup lookup;
  // The package carries valid identification values of its own (family D sends them first).
  bool idValid = false;
};

}  // namespace romlift::update
