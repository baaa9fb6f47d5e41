#include "platform/win32/passthrough/pass_through_layer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace romlift::win32 {

namespace {

constexpr std::size_t kMaxAdapters = 255;  // HA_Count is one byte
constexpr std::size_t kMaxTargets = 255;   // so is HA_Unique[3]
constexpr char kManagerId[] = "ROMLIFT BUILT-IN";
constexpr char kAdapterId[] = "SCSI PASSTHROUGH";
constexpr char kCallerName[] = "Romlift firmware update";

void copyText(std::uint8_t (&field)[16], const char* text) {
  std::memset(field, ' ', sizeof(field));
  std::memcpy(field, text, std::min(sizeof(field), std::strlen(text)));
}

// What the system's failure to carry a command means for the host adapter status.
std::uint8_t hostStatusOf(DWORD error) {
  switch (error) {
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
      return aspi::HASTAT_COMMAND_TIMEOUT;
    default:
      // Gone (ERROR_DEVICE_NOT_CONNECTED, ERROR_DEV_NOT_EXIST), not ready, refused, or the
      // adapter would not take the request: the drive did not get or did not answer it.
      return aspi::HASTAT_SEL_TO;
  }
}

// The device went away (unplugged, or taken down and brought back by the system, as a drive
// that restarts on new firmware may be): its handle will not work again.
bool deviceGone(DWORD error) {
  return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEV_NOT_EXIST ||
         error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}

std::uint32_t secondsOf(std::uint32_t halfSeconds) {
  return std::min<std::uint32_t>(halfSeconds / 2 + halfSeconds % 2, kMaxTimeoutSeconds);
}

}  // namespace

PassThroughLayer::PassThroughLayer(DeviceIo& io) : io_(io) {}

PassThroughLayer::~PassThroughLayer() {
  for (Drive& drive : drives_) {
    if (drive.device.handle != INVALID_HANDLE_VALUE) io_.closeHandle(drive.device.handle);
  }
}

void PassThroughLayer::openOnce() {
  if (opened_) return;
  opened_ = true;
  CdromScan scan = openCdromDevices(io_);
  for (const std::string& path : scan.refused) noteRefused(path);

  // Host adapters: the ports in ascending order; targets: each port's (PathId, TargetId) pairs.
  std::map<UCHAR, std::map<std::pair<UCHAR, UCHAR>, std::uint8_t>> ports;
  for (const CdromDevice& device : scan.devices) {
    ports[device.address.PortNumber][{device.address.PathId, device.address.TargetId}] = 0;
  }
  std::map<UCHAR, std::uint8_t> adapterOf;
  for (auto& [port, targets] : ports) {
    if (adapterOf.size() == kMaxAdapters) break;
    adapterOf[port] = static_cast<std::uint8_t>(adapterOf.size());
    std::size_t next = 0;
    for (auto& [pathTarget, number] : targets) {
      number = static_cast<std::uint8_t>(std::min(next++, kMaxTargets));
    }
  }
  for (CdromDevice& device : scan.devices) {
    const auto adapter = adapterOf.find(device.address.PortNumber);
    const std::uint8_t target =
        ports[device.address.PortNumber][{device.address.PathId, device.address.TargetId}];
    if (adapter == adapterOf.end() || target == kMaxTargets) {
      io_.closeHandle(device.handle);
      continue;
    }
    Drive drive;
    drive.address = {adapter->second, target, device.address.Lun};
    drive.device = std::move(device);
    maxTargets_ = std::max<std::uint8_t>(maxTargets_, target + 1);
    drives_.push_back(std::move(drive));
  }
  adapterCount_ = static_cast<std::uint8_t>(adapterOf.size());
}

PassThroughLayer::Drive* PassThroughLayer::find(const layer::DeviceAddress& address) {
  for (Drive& drive : drives_) {
    if (drive.address == address) return &drive;
  }
  return nullptr;
}

std::uint32_t PassThroughLayer::supportInfo() {
  const std::lock_guard lock(mutex_);
  openOnce();
  const std::uint8_t status = adapterCount_ == 0 ? aspi::SS_NO_ADAPTERS : aspi::SS_COMP;
  return (std::uint32_t{status} << 8) | adapterCount_;
}

std::uint32_t PassThroughLayer::sendCommand(void* srb) {
  if (srb == nullptr) return aspi::SS_INVALID_SRB;
  const std::lock_guard lock(mutex_);
  openOnce();
  auto& header = *static_cast<aspi::SRB_Header*>(srb);
  std::uint8_t status = aspi::SS_INVALID_CMD;
  if (header.SRB_Cmd != aspi::SC_HA_INQUIRY && header.SRB_HaId >= adapterCount_) {
    status = aspi::SS_INVALID_HA;
  } else {
    switch (header.SRB_Cmd) {
      case aspi::SC_HA_INQUIRY:
        status = hostAdapterInquiry(*static_cast<aspi::SRB_HAInquiry*>(srb));
        break;
      case aspi::SC_GET_DEV_TYPE:
        status = deviceType(*static_cast<aspi::SRB_GDEVBlock*>(srb));
        break;
      case aspi::SC_EXEC_SCSI_CMD:
        status = execute(*static_cast<aspi::SRB_ExecSCSICmd*>(srb));
        break;
      case aspi::SC_GETSET_TIMEOUTS:
        status = timeouts(*static_cast<aspi::SRB_GetSetTimeouts*>(srb));
        break;
      default:
        break;
    }
  }
  header.SRB_Status = status;
  return status;
}

std::uint8_t PassThroughLayer::hostAdapterInquiry(aspi::SRB_HAInquiry& srb) const {
  // Asked with an adapter number beyond the last, the inquiry still tells the count.
  srb.HA_Count = adapterCount_;
  if (srb.SRB_HaId >= adapterCount_) return aspi::SS_INVALID_HA;
  srb.HA_SCSI_ID = maxTargets_;  // the initiator: an id no drive of this layer has
  copyText(srb.HA_ManagerId, kManagerId);
  copyText(srb.HA_Identifier, kAdapterId);
  std::memset(srb.HA_Unique, 0, sizeof(srb.HA_Unique));
  srb.HA_Unique[3] = maxTargets_;
  return aspi::SS_COMP;
}

std::uint8_t PassThroughLayer::deviceType(aspi::SRB_GDEVBlock& srb) {
  if (find({srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun}) == nullptr) return aspi::SS_NO_DEVICE;
  srb.SRB_DeviceType = aspi::DTYPE_CDROM;  // only CD-ROM class devices are opened
  return aspi::SS_COMP;
}

std::uint8_t PassThroughLayer::timeouts(aspi::SRB_GetSetTimeouts& srb) {
  const layer::DeviceAddress address{srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun};
  if (find(address) == nullptr) return aspi::SS_NO_DEVICE;
  if ((srb.SRB_Flags & aspi::SRB_DIR_OUT) != 0) {
    timeouts_.set(address, srb.SRB_Timeout);
  } else {
    srb.SRB_Timeout = timeouts_.halfSeconds(address);
  }
  return aspi::SS_COMP;
}

std::uint8_t PassThroughLayer::execute(aspi::SRB_ExecSCSICmd& srb) {
  srb.SRB_HaStat = aspi::HASTAT_OK;
  srb.SRB_TargStat = 0;
  Drive* drive = find({srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun});
  if (drive == nullptr) return aspi::SS_NO_DEVICE;
  if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > sizeof(srb.CDBByte)) return aspi::SS_INVALID_SRB;

  DWORD direction = SCSI_IOCTL_DATA_UNSPECIFIED;
  if (srb.SRB_BufLen != 0) {
    const std::uint8_t flags = srb.SRB_Flags & (aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT);
    // The system needs the direction of a transfer; the command alone does not tell it here.
    if (flags == aspi::SRB_DIR_IN) {
      direction = SCSI_IOCTL_DATA_IN;
    } else if (flags == aspi::SRB_DIR_OUT) {
      direction = SCSI_IOCTL_DATA_OUT;
    } else {
      return aspi::SS_INVALID_SRB;
    }
    if (srb.SRB_BufPointer == nullptr) return aspi::SS_INVALID_SRB;
    if (drive->device.maxTransfer != 0 && srb.SRB_BufLen > drive->device.maxTransfer) {
      return aspi::SS_BUFFER_TO_BIG;
    }
  }
  if (drive->device.handle == INVALID_HANDLE_VALUE && !reopen(drive->device)) {
    srb.SRB_HaStat = aspi::HASTAT_SEL_TO;
    return aspi::SS_ERR;
  }
  // Data sent to a drive changes it: from then on no other program's command should reach it.
  if (direction == SCSI_IOCTL_DATA_OUT) takeExclusiveUse(drive->device);
  return passThrough(*drive, srb, direction);
}

std::uint8_t PassThroughLayer::passThrough(Drive& drive, aspi::SRB_ExecSCSICmd& srb,
                                           DWORD direction) {
  const DWORD length = srb.SRB_BufLen;
  std::uint8_t* data = length != 0 ? srb.SRB_BufPointer : nullptr;
  const std::uintptr_t mask = drive.device.alignmentMask;
  const bool bounced = data != nullptr && (reinterpret_cast<std::uintptr_t>(data) & mask) != 0;
  if (bounced) {
    bounce_.assign(std::size_t{length} + mask, 0);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bounce_.data());
    std::uint8_t* aligned = bounce_.data() + (((start + mask) & ~mask) - start);
    if (direction == SCSI_IOCTL_DATA_OUT) std::memcpy(aligned, data, length);
    data = aligned;
  }

  PassThroughRequest request{};
  SCSI_PASS_THROUGH_DIRECT& sptd = request.sptd;
  sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  sptd.PathId = drive.device.address.PathId;
  sptd.TargetId = drive.device.address.TargetId;
  sptd.Lun = drive.device.address.Lun;
  sptd.CdbLength = srb.SRB_CDBLen;
  sptd.SenseInfoLength = kSenseCapacity;
  sptd.DataIn = static_cast<UCHAR>(direction);
  sptd.DataTransferLength = length;
  sptd.TimeOutValue = secondsOf(timeouts_.halfSeconds(drive.address));
  sptd.DataBuffer = data;
  sptd.SenseInfoOffset = offsetof(PassThroughRequest, sense);
  std::memcpy(sptd.Cdb, srb.CDBByte, srb.SRB_CDBLen);

  DWORD returned = 0;
  const DWORD error =
      io_.deviceIoControl(drive.device.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request,
                          sizeof(request), &request, sizeof(request), returned);
  if (error != ERROR_SUCCESS) {
    if (error == ERROR_ACCESS_DENIED) noteRefused(drive.device.path);
    if (deviceGone(error)) {
      io_.closeHandle(drive.device.handle);
      drive.device.handle = INVALID_HANDLE_VALUE;
    }
    srb.SRB_HaStat = hostStatusOf(error);
    return aspi::SS_ERR;
  }
  if (bounced && direction == SCSI_IOCTL_DATA_IN) {
    // Only what the drive sent, and never more than the caller's buffer holds.
    std::memcpy(srb.SRB_BufPointer, data, std::min(sptd.DataTransferLength, length));
  }
  srb.SRB_TargStat = sptd.ScsiStatus;
  if (sptd.ScsiStatus == 0) return aspi::SS_COMP;
  if (sptd.ScsiStatus == aspi::STATUS_CHKCOND) {
    const std::size_t senseLength =
        std::min<std::size_t>({srb.SRB_SenseLen, sizeof(srb.SenseArea), kSenseCapacity});
    std::memcpy(srb.SenseArea, request.sense, senseLength);
  }
  return aspi::SS_ERR;
}

bool PassThroughLayer::reopen(CdromDevice& device) {
  // Only the same device in the same place: a number the system gave to another drive
  // meanwhile must not receive this drive's commands.
  CdromDevice again;
  again.path = device.path;
  DWORD error = ERROR_SUCCESS;
  if (!openCdrom(io_, again, error)) {
    if (error == ERROR_ACCESS_DENIED) noteRefused(device.path);
    return false;
  }
  const SCSI_ADDRESS& was = device.address;
  const SCSI_ADDRESS& is = again.address;
  if (is.PortNumber != was.PortNumber || is.PathId != was.PathId || is.TargetId != was.TargetId ||
      is.Lun != was.Lun) {
    io_.closeHandle(again.handle);
    return false;
  }
  // A new handle holds no exclusive use yet.
  device = std::move(again);
  return true;
}

void PassThroughLayer::takeExclusiveUse(CdromDevice& device) {
  if (device.exclusiveTried) return;
  device.exclusiveTried = true;
  DWORD returned = 0;
  // Keeps programs off the files of a disc in the drive; refused while files are open there.
  io_.deviceIoControl(device.handle, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, returned);
  // The class driver then refuses every other handle's request until this one closes.
  CdromExclusiveLock lock{};
  lock.requestType = kExclusiveLockDevice;
  lock.flags = kExclusiveIgnoreVolume | kExclusiveNoMediaNotifications;
  std::memcpy(lock.callerName, kCallerName, sizeof(kCallerName));
  io_.deviceIoControl(device.handle, kIoctlCdromExclusiveAccess, &lock, sizeof(lock), nullptr, 0,
                      returned);
}

void PassThroughLayer::noteRefused(const std::string& path) {
  const std::lock_guard lock(noticeMutex_);
  if (told_.count(path) == 0 &&
      std::find(refused_.begin(), refused_.end(), path) == refused_.end()) {
    refused_.push_back(path);
  }
}

std::string PassThroughLayer::takeAccessNotice() {
  const std::lock_guard lock(noticeMutex_);
  if (refused_.empty()) return {};
  std::string devices;
  for (const std::string& path : refused_) {
    if (!devices.empty()) devices += ", ";
    devices += path;
    told_.insert(path);
  }
  refused_.clear();
  return "Windows refused access to " + devices +
         ". Reaching a drive needs administrator rights: start Romlift with \"Run as "
         "administrator\". No other program may hold the drive for itself meanwhile.";
}

}  // namespace romlift::win32
