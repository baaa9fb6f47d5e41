#include "update/upload_sequence.h"

#include "update/family_d.h"
#include "update/family_e.h"

namespace romlift::update {

// Each family has one sequence; families A, B and C join this table with theirs. A family
// without an entry is refused as an unsupported model before any byte is sent.
UploadSequence uploadSequenceFor(Family family) {
  switch (family) {
    case Family::D:
      return &uploadFamilyD;
    case Family::E:
      return &uploadFamilyE;
    case Family::A:
    case Family::B:
    case Family::C:
    case Family::none:
      return nullptr;
  }
  return nullptr;
}

}  // namespace romlift::update
