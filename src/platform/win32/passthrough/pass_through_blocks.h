// The system's structures as the CD-ROM route sends them, from the MinGW-w64 headers, and the
// few the headers lack. Each build sends its own process's layout: SCSI_PASS_THROUGH_DIRECT
// carries a pointer, so the 32-bit program hands Windows the 32-bit layout even on 64-bit
// Windows, where the system converts it; the checks below pin both layouts.
#pragma once

#include <windows.h>
#include <winioctl.h>
// <ntddscsi.h> uses the types of the two above.
#include <ntddscsi.h>

#include <cstddef>
#include <cstdint>

namespace romlift::win32 {

// Exclusive use of a CD-ROM device through its class driver (Windows Vista and later). The
// MinGW-w64 headers do not carry it; these are the system's published code and layout.
inline constexpr DWORD kIoctlCdromExclusiveAccess =
    CTL_CODE(FILE_DEVICE_CD_ROM, 0x0017, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
inline constexpr DWORD kExclusiveLockDevice = 1;  // request type "lock"
// Take the device even while a file system is mounted on its disc.
inline constexpr DWORD kExclusiveIgnoreVolume = 0x1;
// No media change notifications to other programs while the device is taken.
inline constexpr DWORD kExclusiveNoMediaNotifications = 0x2;
inline constexpr std::size_t kExclusiveCallerLength = 64;

struct CdromExclusiveLock {
  DWORD requestType;
  DWORD flags;
  char callerName[kExclusiveCallerLength];  // letters, digits, spaces and . , : ; - _
};

// One pass-through request with room for the sense data right behind it.
inline constexpr std::size_t kSenseCapacity = 32;
struct PassThroughRequest {
  SCSI_PASS_THROUGH_DIRECT sptd;
  UCHAR sense[kSenseCapacity];
};

static_assert(sizeof(CdromExclusiveLock) == 72);
static_assert(offsetof(CdromExclusiveLock, callerName) == 8);

static_assert(sizeof(SCSI_ADDRESS) == 8);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4);
static_assert(offsetof(SCSI_ADDRESS, PathId) == 5);
static_assert(offsetof(SCSI_ADDRESS, TargetId) == 6);
static_assert(offsetof(SCSI_ADDRESS, Lun) == 7);

static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumTransferLength) == 8);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, AlignmentMask) == 16);

static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
#if defined(_WIN64)
// The 64-bit process: the buffer pointer is 8 bytes on an 8-byte boundary.
static_assert(sizeof(void*) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);
static_assert(offsetof(PassThroughRequest, sense) == 56);
#else
// The shipped 32-bit process, also under WOW64.
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 28);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(offsetof(PassThroughRequest, sense) == 44);
#endif

}  // namespace romlift::win32
