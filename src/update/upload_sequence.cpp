#include "update/upload_sequence.h"

#include "update/family_a.h"
#include "update/family_b.h"
#include "update/family_c.h"
#include "update/family_d.h"
#include "update/family_e.h"

namespace romlift::update {

// Each family has one sequence. A model outside every family is refused as an unsupported
// model before any byte is sent.
UploadSequence uploadSequenceFor(Family family) {
  switch (family) {
    case Family::A:
      return &uploadFamilyA;
    case Family::B:
      return &uploadFamilyB;
    case Family::C:
      return &uploadFamilyC;
    case Family::D:
      return &uploadFamilyD;
    case Family::E:
      return &uploadFamilyE;
    case Family::none:
      return nullptr;
  }
  return nullptr;
}

}  // namespace romlift::update
