/*
 * Wraps another device and hands each command to it, telling the watch whenever one was sent. A
 * unit attention answer is recorded and the same command goes again.
 */
#include "drive/unit_attention_resend.h"

#include <algorithm>

#include "scsi/codes.h"

namespace romlift {

Outcome UnitAttentionResend::execute(const Command& command) {
  for (int sent = 0;; ++sent) {
    const Outcome outcome = inner_.execute(command);
    if (!outcome.sent) return outcome;
    watch_.commandEnded();
    if (outcome.timedOut) return outcome;
    // Only a failure with host status OK comes from the drive itself, so only its sense replaces
    // lastSense.
    if (!outcome.good && outcome.hostStatus == Outcome::kHostOk) record_.lastSense = outcome.sense;
    if (!outcome.unitAttention() || command.cdb[0] == scsi::kTestUnitReady ||
        sent == kUnitAttentionRetries) {
      return outcome;
    }
    // Sense that yields no facts records ASC and ASCQ as zero.
    const scsi::SenseFacts why = outcome.senseFacts().value_or(scsi::SenseFacts{});
    record_.unitAttentions.push_back({drive_, command.cdb, why.asc, why.ascq});
    // The same command once more, with nothing of the refused one left in its answer.
    if (command.direction == Direction::in) {
      std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
    }
  }
}

}  // namespace romlift
