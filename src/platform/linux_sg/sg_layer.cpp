#include "platform/linux_sg/sg_layer.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "drive/aspi.h"
#include "platform/linux_sg/sg_exchange.h"
#include "platform/linux_sg/sg_outcome.h"
#include "platform/posix/stop_signals.h"
#include "scsi/codes.h"

namespace romlift::linux_sg {

namespace {

// Read-write because firmware commands write; non-blocking so that a busy node answers at
// once instead of waiting for its other user; exclusive so that no other program's command
// reaches the drive through its sg node while the run uses it.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_EXCL;
// A CD-ROM block node is shared with the kernel's own driver by design, and non-blocking so that
// it opens without a disc.
constexpr int kBlockNodeFlags = O_RDWR | O_NONBLOCK;

UnusableDrive unusable(const SgDevice& device, const char* reason, std::string message) {
  return {device.node,           device.vendor,       device.model,
          device.revision,       device.address.host, device.address.channel,
          device.address.target, device.address.lun,  reason,
          std::move(message)};
}

const char* openFailureReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission";
    case EBUSY:
      return "busy";
    default:
      return "failed";
  }
}

}  // namespace

std::string openFailureMessage(const SgDevice& device, int error) {
  const std::string what = "romlift: cannot open " + device.node + " for " + device.description();
  switch (error) {
    case EACCES:
    case EPERM:
      return what +
             ": permission denied. Run romlift as root, or give your user read-write "
             "access to " +
             device.node + ".";
    case EBUSY:
      return what +
             ": another program is using it. Close that program and start romlift "
             "again.";
    default:
      return what + ": " + std::strerror(error) + ".";
  }
}

SgLayer::SgLayer(SgCalls& calls, std::ostream& notices, ReleaseWrites* emergency)
    : calls_(calls), notices_(notices), emergency_(emergency) {}

SgLayer::~SgLayer() {
  for (int& fd : descriptors_) {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }
  for (const std::string& problem : releaseHolds()) notices_ << problem << "\n";
  notices_.flush();
}

std::vector<UnusableDrive> SgLayer::attach(DriveUse use) {
  std::vector<UnusableDrive> refused;
  std::vector<SgDevice> found = listSgDevices(calls_);
  // Every SCSI device has an sg node once the driver is loaded; none at all means it is not.
  const bool throughBlockNodes = found.empty();
  if (throughBlockNodes) found = listCdromBlockDevices(calls_);
  openFlags_ = throughBlockNodes ? kBlockNodeFlags : kOpenFlags;

  std::vector<layer::SystemAddress> carried;
  for (SgDevice& device : found) {
    if (device.type != aspi::DTYPE_CDROM) continue;
    if (throughBlockNodes && use == DriveUse::update) {
      refused.push_back(unusable(
          device, "noSgDriver",
          "romlift: cannot update " + device.description() +
              ": the SCSI generic driver (sg) is not loaded, and through " + device.node +
              " other programs could reach the drive during the update. Load it (modprobe sg) "
              "and start romlift again."));
      continue;
    }
    if (!throughBlockNodes && use == DriveUse::update) {
      if (const auto obstacle = DriveHold::obstacle(calls_, device)) {
        refused.push_back(unusable(
            device, obstacle->reason,
            "romlift: cannot update " + device.description() + ": " + obstacle->text + "."));
        continue;
      }
    }
    const int fd = calls_.open(device.node, openFlags_);
    if (fd < 0) {
      refused.push_back(unusable(device, openFailureReason(-fd), openFailureMessage(device, -fd)));
      continue;
    }
    if (throughBlockNodes) {
      notices_ << "romlift: the SCSI generic driver (sg) is not loaded: " << device.description()
               << " is checked through " << device.node
               << "; an update needs the driver (modprobe sg).\n";
    }
    carried.push_back(device.address);
    devices_.push_back(std::move(device));
    descriptors_.push_back(fd);
    holds_.push_back(std::make_unique<DriveHold>(calls_, emergency_));
    refusals_.emplace_back();
    unanswered_.push_back(false);
  }
  numbering_ = layer::numberAdapters(carried);
  notices_.flush();
  return refused;
}

std::optional<layer::DeviceAddress> SgLayer::address(std::size_t device) const {
  return device < numbering_.addresses.size() ? numbering_.addresses[device] : std::nullopt;
}

void SgLayer::keepOnly(const std::vector<AspiDeviceAddress>& needed) {
  for (std::size_t device = 0; device < devices_.size(); ++device) {
    const auto address = this->address(device);
    const bool isNeeded =
        address && std::any_of(needed.begin(), needed.end(), [&](const AspiDeviceAddress& a) {
          return a.hostAdapter == address->hostAdapter && a.target == address->target &&
                 a.lun == address->lun;
        });
    if (isNeeded || holds_[device]->engaged() || descriptors_[device] < 0) continue;
    calls_.close(descriptors_[device]);
    descriptors_[device] = -1;
  }
}

std::vector<std::string> SgLayer::releaseHolds() {
  std::vector<std::string> problems;
  for (auto& hold : holds_) {
    if (!hold->engaged()) continue;
    if (auto problem = hold->release()) problems.push_back(std::move(*problem));
  }
  return problems;
}

std::optional<std::string> SgLayer::holdFor(std::size_t device) {
  if (refusals_[device]) return refusals_[device];
  std::optional<std::string> why;
  if (openFlags_ == kBlockNodeFlags) {
    why = "it is reached through its block node, where other programs could reach it too";
  } else {
    why = holds_[device]->engage(devices_[device]);
  }
  if (why) {
    refusals_[device] = why;
    notices_ << "romlift: nothing that changes " << devices_[device].description()
             << " is sent: " << *why << ".\n";
    notices_.flush();
  }
  return why;
}

SgLayer::Exchanged SgLayer::exchangeWith(std::size_t device, sg_io_hdr_t& request,
                                         std::uint8_t& hostStatus) {
  const int fd = descriptors_[device];
  if (openFlags_ == kBlockNodeFlags) {
    // A block node takes no written request; it never carries a command that changes the drive.
    // A failed call may have reached the drive.
    const int result = calls_.sgIo(fd, request);
    if (result < 0) {
      hostStatus = hostStatusOfError(-result);
      return Exchanged::failed;
    }
    return Exchanged::answered;
  }
  const SgExchange sent = exchange(calls_, fd, request, ++lastPackId_);
  switch (sent.end) {
    case SgExchange::End::answered:
      return Exchanged::answered;
    case SgExchange::End::notSent:
      return Exchanged::notTaken;
    case SgExchange::End::lost:
      break;
  }
  unanswered_[device] = true;
  notices_ << "romlift: " << devices_[device].description();
  if (sent.error == 0) {
    notices_ << " gave no answer to a command " << kAnswerGraceMs / 1000
             << " seconds past its time-out";
  } else {
    notices_ << ": the answer to a command could not be read (" << std::strerror(sent.error) << ")";
  }
  notices_ << "; the command may still be in the drive, so nothing more is sent to it.\n";
  notices_.flush();
  // It was sent: its outcome is unknown, as that of a command the kernel timed out.
  hostStatus = aspi::HASTAT_TIMEOUT;
  return Exchanged::failed;
}

// The device's own answer to INQUIRY wins over what sysfs says of it: a device that says it is
// no CD/DVD drive gets no vendor command and nothing that changes it.
void SgLayer::noteDeviceType(std::size_t device, const Command& command, std::size_t received) {
  if (!scsi::isStandardInquiry(command.cdb) || received == 0 || refusals_[device]) return;
  const std::uint8_t peripheral = command.data[0];
  if (peripheral == aspi::DTYPE_CDROM) return;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(peripheral));
  refusals_[device] =
      std::string("the device answers INQUIRY as no CD/DVD drive (byte 0 is ") + hex + ")";
  notices_ << "romlift: " << devices_[device].description() << ": " << *refusals_[device]
           << "; it gets no vendor command.\n";
  notices_.flush();
}

Outcome SgLayer::send(std::size_t device, const Command& command,
                      std::chrono::milliseconds timeout) {
  Outcome outcome;  // not sent until the kernel has taken it
  if (device >= devices_.size() || command.data.size() > kMaxTransferLength) return outcome;
  if (descriptors_[device] < 0) {
    const int fd = calls_.open(devices_[device].node, openFlags_);
    if (fd < 0) return outcome;
    descriptors_[device] = fd;
  }
  const bool changes = command.changesDrive();
  const bool vendor = scsi::isVendorCommand(command.cdb);
  if (unanswered_[device] || (refusals_[device] && (changes || vendor)) ||
      (changes && holdFor(device))) {
    return outcome;
  }

  Cdb cdb = command.cdb;
  std::array<std::uint8_t, 32> sense{};
  sg_io_hdr_t request{};
  request.interface_id = 'S';
  switch (command.direction) {
    case Direction::none:
      request.dxfer_direction = SG_DXFER_NONE;
      break;
    case Direction::in:
      request.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
    case Direction::out:
      request.dxfer_direction = SG_DXFER_TO_DEV;
      break;
  }
  request.cmd_len = static_cast<unsigned char>(cdb.size());
  request.cmdp = cdb.data();
  request.dxfer_len = static_cast<unsigned int>(command.data.size());
  request.dxferp = command.data.empty() ? nullptr : command.data.data();
  request.mx_sb_len = static_cast<unsigned char>(sense.size());
  request.sbp = sense.data();
  request.timeout = static_cast<unsigned int>(std::clamp<std::chrono::milliseconds::rep>(
      timeout.count(), 0, std::numeric_limits<unsigned int>::max()));

  std::uint8_t failedWith = aspi::HASTAT_OK;
  Exchanged exchanged = Exchanged::notTaken;
  {
    // A signal is handled once the command has ended, so a stop request never finds one half
    // way; through SG_IO, a signal taken during the wait would make the kernel send it again.
    const posix::SignalsHeld held;
    exchanged = exchangeWith(device, request, failedWith);
  }
  if (exchanged == Exchanged::notTaken) return outcome;
  outcome.sent = true;
  if (exchanged == Exchanged::failed) {
    outcome.hostStatus = failedWith;
    outcome.timedOut = failedWith == aspi::HASTAT_TIMEOUT;
    return outcome;
  }
  outcome.hostStatus = hostStatusOf(request.host_status, request.driver_status, request.status);
  outcome.targetStatus = request.status;
  outcome.good = outcome.hostStatus == aspi::HASTAT_OK && request.status == 0;
  outcome.timedOut = outcome.hostStatus == aspi::HASTAT_TIMEOUT;
  if (request.status == scsi::kCheckCondition) {
    const std::size_t length =
        std::min<std::size_t>({request.sb_len_wr, sense.size(), outcome.sense.size()});
    std::copy_n(sense.begin(), length, outcome.sense.begin());
  }
  // What the kernel did not move of an answer is its residue: a short or empty answer shows.
  if (command.direction == Direction::in && request.resid >= 0 &&
      static_cast<std::size_t>(request.resid) <= command.data.size()) {
    outcome.received = command.data.size() - static_cast<std::size_t>(request.resid);
  }
  if (outcome.good && outcome.received > 0) noteDeviceType(device, command, outcome.received);
  return outcome;
}

}  // namespace romlift::linux_sg
