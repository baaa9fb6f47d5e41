// Request blocks and entry points of the ASPI for Win32 layer (wnaspi32.dll), written from
// the layer's published field lists. Every block is byte-packed: a real wnaspi32.dll reads
// these offsets, so the 32-bit build checks each one at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

// The layer's entry points use the C calling convention of 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64) && (defined(__GNUC__) || defined(_MSC_VER))
#define ROMLIFT_ASPI_CALL __cdecl
#else
#define ROMLIFT_ASPI_CALL
#endif

namespace romlift::aspi {

// Command codes (SRB_Cmd).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_ABORT_SRB = 0x03;
inline constexpr std::uint8_t SC_GETSET_TIMEOUTS = 0x08;

// Request status (SRB_Status).
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;  // ended by an abort request
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;    // unknown SRB_Cmd
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;     // no such host adapter
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;      // no device at that target and LUN
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;    // malformed request block
inline constexpr std::uint8_t SS_BUFFER_TO_BIG = 0xE6;  // transfer longer than the layer takes
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;    // GetASPI32SupportInfo: no adapter

// Host adapter status of a failed exec request (SRB_HaStat).
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_TIMEOUT = 0x09;          // the command's time-out passed
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;  // aborted by the adapter
inline constexpr std::uint8_t HASTAT_BUS_RESET = 0x0E;
inline constexpr std::uint8_t HASTAT_PARITY_ERROR = 0x0F;
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;     // no device answered its address
inline constexpr std::uint8_t HASTAT_PHASE_ERR = 0x14;  // any other failure of the bus

// Target status of a command that ended with sense data (SRB_TargStat).
inline constexpr std::uint8_t STATUS_CHKCOND = 0x02;

// Request flags (SRB_Flags): data direction of an exec request; "set" for the time-outs.
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;

// Peripheral device type of a CD/DVD device (SRB_DeviceType).
inline constexpr std::uint8_t DTYPE_CDROM = 0x05;

// Sense bytes the layer copies back; the sense area holds two more.
inline constexpr std::uint8_t SENSE_LEN = 14;

// Management requests are handed to the layer in a zeroed block of this size.
inline constexpr std::size_t kManagementBlockSize = 256;

#pragma pack(push, 1)

struct SRB_Header {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
};

struct SRB_HAInquiry {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];  // byte 3: the adapter's maximum number of targets
  std::uint16_t HA_Rsvd1;
};

struct SRB_GDEVBlock {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DeviceType;
  std::uint8_t SRB_Rsvd1;
};

struct SRB_ExecSCSICmd {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  void* SRB_PostProc;
  std::uint8_t SRB_Rsvd2[20];
  std::uint8_t CDBByte[16];
  std::uint8_t SenseArea[SENSE_LEN + 2];
};

struct SRB_GetSetTimeouts {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint32_t SRB_Timeout;  // half-seconds
};

// Asks the layer to end an exec request it has not completed yet. The layer answers the abort
// request itself at once; the request it names shows SS_ABORTED once it has really ended.
struct SRB_Abort {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  void* SRB_ToAbort;
};

#pragma pack(pop)

// GetASPI32SupportInfo: low byte = host adapter count, next byte = status (SS_COMP when ready).
using GetASPI32SupportInfoFn = std::uint32_t(ROMLIFT_ASPI_CALL*)();
// SendASPI32Command: takes the address of any request block; returns the block's status for
// the management requests, SS_PENDING or a final status for an exec request.
using SendASPI32CommandFn = std::uint32_t(ROMLIFT_ASPI_CALL*)(void* srb);

inline constexpr std::uint8_t supportAdapterCount(std::uint32_t info) {
  return static_cast<std::uint8_t>(info & 0xFFu);
}
inline constexpr std::uint8_t supportStatus(std::uint32_t info) {
  return static_cast<std::uint8_t>((info >> 8) & 0xFFu);
}

static_assert(sizeof(SRB_Header) == 8);
static_assert(offsetof(SRB_Header, SRB_Status) == 1);
static_assert(offsetof(SRB_Header, SRB_HaId) == 2);
static_assert(offsetof(SRB_Header, SRB_Flags) == 3);
static_assert(offsetof(SRB_HAInquiry, HA_ManagerId) == 10);
static_assert(offsetof(SRB_HAInquiry, HA_Identifier) == 26);
static_assert(offsetof(SRB_GDEVBlock, SRB_Target) == 8);
static_assert(offsetof(SRB_GDEVBlock, SRB_Lun) == 9);
static_assert(offsetof(SRB_GetSetTimeouts, SRB_Target) == 8);
static_assert(offsetof(SRB_GetSetTimeouts, SRB_Lun) == 9);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Lun) == 9);
static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_HAInquiry, HA_Count) == 8);
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == 42);
static_assert(sizeof(SRB_GDEVBlock) == 12);
static_assert(offsetof(SRB_GDEVBlock, SRB_DeviceType) == 10);
static_assert(sizeof(SRB_GetSetTimeouts) == 14);
static_assert(offsetof(SRB_GetSetTimeouts, SRB_Timeout) == 10);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(sizeof(SRB_ExecSCSICmd) <= kManagementBlockSize);
static_assert(offsetof(SRB_Abort, SRB_ToAbort) == 8);

#if UINTPTR_MAX == 0xFFFFFFFFu
// The shipped 32-bit program: the exact layout a real wnaspi32.dll reads.
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 20);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_CDBLen) == 21);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64);
static_assert(sizeof(SRB_ExecSCSICmd) == 80);
static_assert(sizeof(SRB_Abort) == 12);
#endif

}  // namespace romlift::aspi
