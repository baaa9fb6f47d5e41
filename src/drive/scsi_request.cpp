/*
 * Reads the command bytes and data direction back from the request's SRB block.
 */
#include "drive/scsi_request.h"

#include <algorithm>

namespace romlift {

Cdb ScsiRequest::cdb() const {
  Cdb bytes{};
  std::copy_n(block.CDBByte, kCdbLength, bytes.begin());
  return bytes;
}

Direction ScsiRequest::direction() const {
  // OUT is tested first, so a block with both direction flags set counts as out.
  if ((block.SRB_Flags & aspi::SRB_DIR_OUT) != 0) return Direction::out;
  if ((block.SRB_Flags & aspi::SRB_DIR_IN) != 0) return Direction::in;
  return Direction::none;
}

}  // namespace romlift
