// The trace line of each kind of request, built from its request block once it has its final
// status. Fields appear in a fixed order so that traces compare as text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/aspi.h"

namespace romlift::layer {

using TraceLine = nlohmann::ordered_json;

TraceLine supportLine(std::uint64_t t, std::uint32_t info);
TraceLine haInquiryLine(std::uint64_t t, const aspi::SRB_HAInquiry& block, std::uint8_t status);
TraceLine devTypeLine(std::uint64_t t, const aspi::SRB_GDEVBlock& block, std::uint8_t status);
TraceLine timeoutsLine(std::uint64_t t, const aspi::SRB_GetSetTimeouts& block, std::uint8_t status);
TraceLine unknownLine(std::uint64_t t, std::uint8_t command, std::uint8_t status);
// `t` is when the request arrived. Data sent to the drive is given as its CRC-32 when the
// request reached a drive (status SS_COMP or SS_ERR).
// `length` is the transfer length asked for: a layer may lower the block's own to what came back.
TraceLine execLine(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                   std::uint8_t status, std::uint8_t senseKey);

}  // namespace romlift::layer
