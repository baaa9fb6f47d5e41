#include "platform/win32/passthrough/cdrom_layer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "drive/aspi.h"
#include "romlift/product.h"
#include "scsi/codes.h"

namespace romlift::win32 {

namespace {

constexpr char kCallerName[] = ROMLIFT_PRODUCT_NAME " firmware update";

// What the system's failure to carry a command means for the host adapter status.
std::uint8_t hostStatusOf(DWORD error) {
  switch (error) {
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
      return aspi::HASTAT_TIMEOUT;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_ACCESS_DENIED:
    case ERROR_BUSY:
      // Gone, not ready, or held by another program: the command did not reach the drive.
      return aspi::HASTAT_SEL_TO;
    default:
      return aspi::HASTAT_PHASE_ERR;
  }
}

// The device went away (unplugged, or taken down and brought back by the system, as a drive
// that restarts on new firmware may be): its handle will not work again.
bool deviceGone(DWORD error) {
  return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEV_NOT_EXIST ||
         error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}

// The system counts whole seconds, at least one and at most what it takes.
ULONG secondsOf(std::chrono::seconds timeout) {
  return static_cast<ULONG>(
      std::clamp<std::chrono::seconds::rep>(timeout.count(), 1, kMaxTimeoutSeconds));
}

UCHAR dataInOf(Direction direction) {
  switch (direction) {
    case Direction::in:
      return SCSI_IOCTL_DATA_IN;
    case Direction::out:
      return SCSI_IOCTL_DATA_OUT;
    case Direction::none:
      break;
  }
  return SCSI_IOCTL_DATA_UNSPECIFIED;
}

layer::SystemAddress systemAddressOf(const CdromDevice& device) {
  const SCSI_ADDRESS& address = device.address;
  return {address.PortNumber, address.PathId, address.TargetId, address.Lun};
}

}  // namespace

CdromLayer::CdromLayer(DeviceIo& io) : io_(io) {
  CdromScan scan = openCdromDevices(io_);
  for (const std::string& path : scan.refused) noteRefused(path);
  devices_ = std::move(scan.devices);
  std::vector<layer::SystemAddress> addresses;
  for (const CdromDevice& device : devices_) addresses.push_back(systemAddressOf(device));
  numbering_ = layer::numberAdapters(addresses);
}

CdromLayer::~CdromLayer() {
  for (const CdromDevice& device : devices_) {
    if (device.handle != INVALID_HANDLE_VALUE) io_.closeHandle(device.handle);
  }
}

std::optional<layer::DeviceAddress> CdromLayer::address(std::size_t device) const {
  return device < numbering_.addresses.size() ? numbering_.addresses[device] : std::nullopt;
}

std::vector<CdromPlace> CdromLayer::places() const {
  std::vector<CdromPlace> places;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (const std::optional<layer::DeviceAddress> at = address(i)) {
      places.push_back({devices_[i].path, systemAddressOf(devices_[i]), *at});
    }
  }
  return places;
}

Outcome CdromLayer::send(std::size_t index, const Command& command, std::chrono::seconds timeout) {
  Outcome outcome;  // not sent until the system has been handed it
  if (index >= devices_.size() || command.data.size() > kMaxTransferLength) return outcome;
  CdromDevice& device = devices_[index];
  if (device.handle == INVALID_HANDLE_VALUE && !reopen(device)) return outcome;
  // From the first command that changes the drive on, no other program's command should reach it.
  if (command.changesDrive()) takeExclusiveUse(device);

  const auto length = static_cast<DWORD>(command.data.size());
  const UCHAR dataIn = length != 0 ? dataInOf(command.direction) : SCSI_IOCTL_DATA_UNSPECIFIED;
  std::uint8_t* data = length != 0 ? command.data.data() : nullptr;
  const std::uintptr_t mask = device.alignmentMask;
  const bool bounced = data != nullptr && (reinterpret_cast<std::uintptr_t>(data) & mask) != 0;
  if (bounced) {
    bounce_.assign(std::size_t{length} + mask, 0);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bounce_.data());
    std::uint8_t* aligned = bounce_.data() + (((start + mask) & ~mask) - start);
    if (dataIn == SCSI_IOCTL_DATA_OUT) std::memcpy(aligned, data, length);
    data = aligned;
  }

  PassThroughRequest request{};
  SCSI_PASS_THROUGH_DIRECT& sptd = request.sptd;
  sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  sptd.PathId = device.address.PathId;
  sptd.TargetId = device.address.TargetId;
  sptd.Lun = device.address.Lun;
  sptd.CdbLength = static_cast<UCHAR>(command.cdb.size());
  sptd.SenseInfoLength = kSenseCapacity;
  sptd.DataIn = dataIn;
  sptd.DataTransferLength = length;
  sptd.TimeOutValue = secondsOf(timeout);
  sptd.DataBuffer = data;
  sptd.SenseInfoOffset = offsetof(PassThroughRequest, sense);
  std::copy(command.cdb.begin(), command.cdb.end(), sptd.Cdb);

  DWORD returned = 0;
  const DWORD began = io_.tickCount();
  const DWORD error = io_.deviceIoControl(device.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request,
                                          sizeof(request), &request, sizeof(request), returned);
  // Whatever the call answers, the system was handed the command: it may have reached the drive.
  outcome.sent = true;
  // A command that took its whole time-out was ended by the system, not by the drive, even where
  // the call says it completed (Wine does, dropping the kernel's host status): its status, sense
  // and data are nobody's answer.
  const DWORD took = io_.tickCount() - began;
  if (error == ERROR_SUCCESS && took >= DWORD{sptd.TimeOutValue} * 1000) {
    outcome.hostStatus = aspi::HASTAT_TIMEOUT;
    outcome.timedOut = true;
    return outcome;
  }
  if (error != ERROR_SUCCESS) {
    if (error == ERROR_ACCESS_DENIED) noteRefused(device.path);
    if (deviceGone(error)) {
      io_.closeHandle(device.handle);
      device.handle = INVALID_HANDLE_VALUE;
    }
    outcome.hostStatus = hostStatusOf(error);
    outcome.timedOut = outcome.hostStatus == aspi::HASTAT_TIMEOUT;
    return outcome;
  }
  // The system lowers the transfer length to what really moved: a short or an empty answer shows.
  const DWORD moved = std::min(sptd.DataTransferLength, length);
  if (bounced && dataIn == SCSI_IOCTL_DATA_IN) {
    // Only what the drive sent, and never more than the caller's buffer holds.
    std::memcpy(command.data.data(), data, moved);
  }
  outcome.targetStatus = sptd.ScsiStatus;
  outcome.good = sptd.ScsiStatus == 0;
  if (sptd.ScsiStatus == scsi::kCheckCondition) {
    const std::size_t senseLength =
        std::min<std::size_t>({sptd.SenseInfoLength, kSenseCapacity, outcome.sense.size()});
    std::copy_n(request.sense, senseLength, outcome.sense.begin());
  }
  if (dataIn == SCSI_IOCTL_DATA_IN) outcome.received = moved;
  return outcome;
}

bool CdromLayer::reopen(CdromDevice& device) {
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

void CdromLayer::takeExclusiveUse(CdromDevice& device) {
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

void CdromLayer::noteRefused(const std::string& path) {
  const std::lock_guard lock(noticeMutex_);
  if (told_.count(path) == 0 &&
      std::find(refused_.begin(), refused_.end(), path) == refused_.end()) {
    refused_.push_back(path);
  }
}

std::string CdromLayer::takeAccessNotice() {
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
