#include "update/upload_sequence.h"

#include "update/family_a.h"
#include "update/family_b.h"
#include "update/family_c.h"
#include "update/family_d.h"
#include "update/family_e.h"

namespace romlift::update {

// Each family has one sequence. A model outside every family is refused as an unsupported
// model before any byte is sent.
UploadSequence uploadSequenceFor(package::Family family) {
  switch (family) {
    case package::Family::A:
      return &uploadFamilyA;
    case package::Family::B:
      return &uploadFamilyB;
    case package::Family::C:
      return &uploadFamilyC;
    case package::Family::D:
      return &uploadFamilyD;
    case package::Family::E:
      return &uploadFamilyE;
    case package::Family::none:
      return nullptr;
  }
  return nullptr;
}

}  // namespace romlift::update
