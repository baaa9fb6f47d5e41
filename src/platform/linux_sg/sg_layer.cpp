#include "platform/linux_sg/sg_layer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux_sg/sg_outcome.h"

namespace romlift::linux_sg {

namespace {

// Read-write because firmware commands write; non-blocking so that a busy node answers at
// once instead of waiting for its other user; exclusive so that no other program's command
// reaches the drive through its sg node while the run uses it.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_EXCL;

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

SgLayer::SgLayer(SgCalls& calls) : calls_(calls) {}

SgLayer::~SgLayer() {
  for (int fd : descriptors_) calls_.close(fd);
}

std::vector<std::string> SgLayer::attach() {
  std::vector<std::string> problems;
  std::vector<layer::CarriedDevice> carried;
  for (SgDevice& device : listSgDevices(calls_)) {
    if (device.type != aspi::DTYPE_CDROM) continue;
    const int fd = calls_.open(device.node, kOpenFlags);
    if (fd < 0) {
      problems.push_back(openFailureMessage(device, -fd));
      continue;
    }
    carried.push_back({device.address, device.type});
    devices_.push_back(std::move(device));
    descriptors_.push_back(fd);
  }
  carry(std::move(carried));
  return problems;
}

layer::PassThroughOutcome SgLayer::execute(std::size_t device,
                                           const layer::PassThroughCommand& command) {
  layer::PassThroughOutcome outcome;
  unsigned char cdb[16] = {};
  std::copy(command.cdb.begin(), command.cdb.end(), cdb);

  sg_io_hdr_t request{};
  request.interface_id = 'S';
  switch (command.direction) {
    case layer::PassThroughCommand::Direction::none:
      request.dxfer_direction = SG_DXFER_NONE;
      break;
    case layer::PassThroughCommand::Direction::in:
      request.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
    case layer::PassThroughCommand::Direction::out:
      request.dxfer_direction = SG_DXFER_TO_DEV;
      break;
  }
  request.cmd_len = static_cast<unsigned char>(command.cdb.size());
  request.cmdp = cdb;
  request.dxfer_len = static_cast<unsigned int>(command.data.size());
  request.dxferp = command.data.empty() ? nullptr : command.data.data();
  request.mx_sb_len = static_cast<unsigned char>(outcome.sense.size());
  request.sbp = outcome.sense.data();
  request.timeout = command.timeoutMs;

  const int result = calls_.sgIo(descriptors_[device], request);
  if (result < 0) {
    outcome.hostStatus = hostStatusOfError(-result);
    return outcome;
  }
  outcome.hostStatus = hostStatusOf(request.host_status, request.driver_status, request.status);
  outcome.targetStatus = request.status;
  outcome.senseLength = std::min<std::size_t>(request.sb_len_wr, outcome.sense.size());
  return outcome;
}

}  // namespace romlift::linux_sg
