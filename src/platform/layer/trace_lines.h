// The trace line of each kind of request once it has its final status. Fields appear in a fixed
// order so that traces compare as text. A command's exec line is built in one place from what
// every route knows of it, so the ASPI trampolines and the trace in front of any other route
// write the same line.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "drive/aspi.h"
#include "drive/device.h"
#include "platform/layer/adapter_numbering.h"

namespace romlift::layer {

using TraceLine = nlohmann::ordered_json;

// Returned data beyond this many bytes is left out of a trace line ("len" still gives the
// whole length).
inline constexpr std::size_t kTracedDataLimit = 512;

// One command as its exec line tells it.
struct ExecRecord {
  std::uint64_t t = 0;  // when the command arrived
  DeviceAddress address;
  std::span<const std::uint8_t> cdb;
  Direction direction = Direction::none;
  // The caller's buffer, as long as the transfer length asked for (a route may have lowered its
  // own count to what came back): its CRC-32 when data went out to a drive, its first bytes when
  // a command that read completed.
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  // The time-out the command ran under, in half-seconds; none where the tracer cannot tell.
  std::optional<std::uint32_t> timeoutHalfSeconds;
  // The ASPI status the command ended with: SS_COMP, SS_ERR, or the refusal of a malformed
  // request.
  std::uint8_t status = aspi::SS_COMP;
  // False for a command refused before it reached any drive: the route sent nothing.
  bool sent = true;
  std::uint8_t hostStatus = 0;
  std::uint8_t targetStatus = 0;
  std::span<const std::uint8_t> sense;  // of a check condition
};

TraceLine supportLine(std::uint64_t t, std::uint32_t info);
TraceLine haInquiryLine(std::uint64_t t, const aspi::SRB_HAInquiry& block, std::uint8_t status);
TraceLine devTypeLine(std::uint64_t t, const aspi::SRB_GDEVBlock& block, std::uint8_t status);
TraceLine timeoutsLine(std::uint64_t t, const aspi::SRB_GetSetTimeouts& block, std::uint8_t status);
TraceLine unknownLine(std::uint64_t t, std::uint8_t command, std::uint8_t status);

// What a request block tells of its command once it has its final status; `length` is the
// transfer length asked for. The time-out and the sense bytes are the caller's to add.
ExecRecord execRecord(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                      std::uint8_t status);
// The whole exec line of a command: what was asked, how it ended, what the drive answered.
TraceLine execLine(const ExecRecord& record);
// Its start, with the sense key the caller read: what the simulator records of each command
// it answers.
TraceLine execHead(const ExecRecord& record, std::uint8_t senseKey);
// The part of an exec line every trace shares, from the request block, with the sense key the
// caller read: what the simulator records of each request it answers. `t` is when the request
// arrived; `length` is the transfer length asked for.
TraceLine execLine(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                   std::uint8_t status, std::uint8_t senseKey);

}  // namespace romlift::layer
