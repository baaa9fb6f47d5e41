// A scenario: the host adapters and devices the simulator shows behind the ASPI entry points,
// how its drives answer, and where its trace and flash dump go. Read from JSON; hex strings are
// case-insensitive bytes without separators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layer/trace_log.h"

namespace romlift::sim {

using Triple = std::array<std::uint8_t, 6>;

// The nth (1-based) command whose command bytes start with `cdbPrefix` and the count-1
// matching commands after it (count -1: every one from the nth on) are changed: they fail
// with `senseKey` (SRB status 04h), and take `ms` milliseconds when given. A fault with `ms`
// and no sense key only slows the command down. With `signal`, the program receives that
// signal while the drive takes the command (a deployment tool that stops the run in the middle
// of an update); without a sense key the command then completes as usual. With `dataLength`
// and no sense key the command completes with GOOD status but only that many bytes of its
// answer reach the caller (a drive that answers short, or with no data at all).
struct FaultSpec {
  std::vector<std::uint8_t> cdbPrefix;
  std::uint32_t nth = 1;
  std::int64_t count = 1;
  std::optional<std::uint8_t> senseKey;
  std::uint8_t asc = 0;  // additional sense code and qualifier of the failure
  std::uint8_t ascq = 0;
  std::optional<std::uint32_t> ms;
  std::optional<int> signal;
  std::optional<std::uint32_t> dataLength;

  bool fails() const {
    return senseKey.has_value() ||
           (!ms.has_value() && !signal.has_value() && !dataLength.has_value());
  }
};

// The drive becomes another drive (or shows another revision) after it has answered
// `afterInquiries` INQUIRY commands: from the next one on it answers with these texts, so the
// change is there for the program to see when it asks again.
struct IdentityChange {
  std::uint32_t afterInquiries = 1;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
};

struct DeviceSpec {
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint8_t type = 5;
  // INQUIRY byte 0 where it differs from what the layer reports (a device that names another
  // kind of device in its own answer); default: `type`.
  std::optional<std::uint8_t> inquiryType;
  std::string vendor;                      // INQUIRY bytes 8-15, blank-padded
  std::string product;                     // INQUIRY bytes 16-31
  std::string revision;                    // INQUIRY bytes 32-35
  std::string inquiryTail;                 // text from INQUIRY byte 36 on
  std::optional<std::uint8_t> familyChar;  // INQUIRY byte 90; default: revision's first
  std::optional<Triple> inquiry36;         // INQUIRY bytes 36-41
  std::optional<Triple> vendorTriple;      // VENDOR INQUIRY bytes 36-41; default: inquiry36
  Triple block7Triple{};                   // information block 7 bytes 122-127
  bool vendorQuery = false;
  bool vendorProbe = false;
  std::uint32_t commandMs = 0;  // time every command takes
  // How long a command may run past the layer's time-out for this drive before the layer ends
  // it: 0, a layer that ends it as the time-out passes; more, one that notices late, so that
  // the program's own time limit can be seen at work.
  std::uint32_t timeoutOverrunMs = 0;
  std::uint32_t programMs = 1000;
  std::uint32_t unitAttentions = 0;
  bool notReadyAfterFlash = false;
  std::optional<std::string> revisionAfterFlash;
  std::uint32_t inquiryFailsAfterFlash = 0;
  std::optional<IdentityChange> identityChange;
  std::vector<FaultSpec> faults;
};

struct AdapterSpec {
  bool answersInquiry = true;
  std::uint8_t maxTargets = 8;
  std::vector<DeviceSpec> devices;
};

// When an exec request ends. "now": SendASPI32Command carries the command out, drive latency
// included, and returns its final status. "later", as real layers do: SendASPI32Command
// answers SS_PENDING at once and the request ends on the simulator's own thread after the
// drive's latency, when SRB_Status takes its final value. Both keep to virtual time; the
// simulator carries one exec request at a time.
enum class Completion { now, later };

struct Scenario {
  bool virtualTime = false;
  Completion completion = Completion::now;  // key "completion": "now" or "later"
  std::string trace;                        // JSON lines file; empty: none
  std::string flashDump;                    // folder for programmed flash; empty: none
  std::uint8_t supportStatus = 1;
  std::vector<AdapterSpec> adapters;
  // The simulated computer: where its power comes from ("mains", "battery", "unknown"), its
  // battery's charge, and whether it can be held against sleep and shutdown.
  std::string power = "mains";
  std::optional<int> batteryPercent;
  bool machineHold = true;
  // Folder that relative trace and dump paths count from (the scenario file's folder).
  std::string baseDirectory;
};

// Parses a scenario. Unknown keys and values of the wrong kind are errors, so a mistyped key
// does not pass unnoticed; `error` then says which.
std::optional<Scenario> parseScenario(std::string_view json, std::string& error);
// Far more than any set of drives needs.
inline constexpr std::size_t kMaxScenarioSize = std::size_t{1} << 20;

// Reads and parses a file of at most kMaxScenarioSize bytes; relative paths in it count from the
// file's folder.
std::optional<Scenario> loadScenarioFile(const std::string& path, std::string& error);

// One adapter with one KTV DVDRW JJX-573 drive at revision 1.01 that answers the vendor
// commands and comes back as 1.02 after two unit attentions, on wall-clock time with short
// latencies: what the console and the simulator DLL use when given no scenario file.
std::string_view builtinScenarioText();

// "12ed34" -> {0x12, 0xED, 0x34}; nullopt for an odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text);
using layer::toHex;

}  // namespace romlift::sim
