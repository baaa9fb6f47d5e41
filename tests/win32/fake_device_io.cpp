/*
 * Stands in for the Windows device calls the CD-ROM route makes. createFile hands out handles that
 * are each device's index plus kHandleBase, and deviceIoControl answers address, adapter,
 * pass-through and lock requests from the device's fields. Each open is logged in opened and
 * counted in openHandles, and closeHandle counts back down. Each control call on a known handle
 * goes into calls, so tests can read back exactly what the route sent. Pass-through time is added
 * to clockMs.
 */
#include "fake_device_io.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace romlift::win32::test {

namespace {

// Handles are the device's index plus this, so a wrong or closed handle is seen.
constexpr std::uintptr_t kHandleBase = 0x100;

}  // namespace

// Looks a device up by its bare name, as in "CdRom0". An unknown name throws, so a mistyped test
// fails loudly.
FakeCdrom& FakeDeviceIo::device(const std::string& name) {
  for (FakeCdrom& candidate : devices) {
    if (candidate.name == name) return candidate;
  }
  throw std::logic_error("no fake device " + name);
}

// A copy of only the pass-through calls, in the order they were made. Tests take .back() for the
// latest one.
std::vector<ControlCall> FakeDeviceIo::passThroughs() const {
  std::vector<ControlCall> found;
  for (const ControlCall& call : calls) {
    if (call.code == IOCTL_SCSI_PASS_THROUGH_DIRECT) found.push_back(call);
  }
  return found;
}

// The non-CD names come first, then every fake device, so discovery has to filter the list itself.
std::vector<std::string> FakeDeviceIo::dosDeviceNames() {
  std::vector<std::string> names = otherNames;
  for (const FakeCdrom& device : devices) names.push_back(device.name);
  return names;
}

HANDLE FakeDeviceIo::createFile(const std::string& path, DWORD access, DWORD share, DWORD& error) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (path != "\\\\.\\" + devices[i].name) continue;
    // Only read-write access with read-write sharing opens a device; any other request fails with
    // ERROR_INVALID_PARAMETER.
    if (access != (GENERIC_READ | GENERIC_WRITE) || share != (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
      error = ERROR_INVALID_PARAMETER;
      return INVALID_HANDLE_VALUE;
    }
    // A device's openError is returned as it is. A refused or vanished device gives no handle and
    // is not logged.
    error = devices[i].openError;
    if (error != ERROR_SUCCESS) return INVALID_HANDLE_VALUE;
    opened.push_back(path);
    ++openHandles;
    // For example, device 2 gets handle 0x102.
    return reinterpret_cast<HANDLE>(kHandleBase + i);
  }
  // A path that matches no fake device fails as not found.
  error = ERROR_FILE_NOT_FOUND;
  return INVALID_HANDLE_VALUE;
}

FakeCdrom* FakeDeviceIo::byHandle(HANDLE handle) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
  // Values under 0x100, or past the last device, map to no device.
  if (value < kHandleBase || value - kHandleBase >= devices.size()) return nullptr;
  return &devices[value - kHandleBase];
}

DWORD FakeDeviceIo::deviceIoControl(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out,
                                    DWORD outSize, DWORD& returned) {
  returned = 0;
  // A call on an unknown handle fails with ERROR_INVALID_HANDLE and is not logged.
  FakeCdrom* device = byHandle(handle);
  if (device == nullptr) return ERROR_INVALID_HANDLE;
  ControlCall call;
  call.device = device->name;
  call.code = code;
  DWORD error = ERROR_SUCCESS;
  if (code == IOCTL_SCSI_GET_ADDRESS) {
    // A device without an address, or too small an output buffer, answers ERROR_INVALID_FUNCTION.
    if (!device->hasAddress || outSize < sizeof(SCSI_ADDRESS)) {
      error = ERROR_INVALID_FUNCTION;
    } else {
      SCSI_ADDRESS address{sizeof(SCSI_ADDRESS), device->port, device->pathId, device->targetId,
                           device->lun};
      std::memcpy(out, &address, sizeof(address));
      returned = sizeof(address);
    }
  } else if (code == IOCTL_STORAGE_QUERY_PROPERTY) {
    STORAGE_PROPERTY_QUERY query{};
    // Only the query's own size is copied in, so a short input buffer cannot overrun it.
    std::memcpy(&query, in, std::min<std::size_t>(inSize, sizeof(query)));
    if (query.PropertyId != StorageAdapterProperty ||
        outSize < sizeof(STORAGE_ADAPTER_DESCRIPTOR)) {
      error = ERROR_INVALID_FUNCTION;
    } else {
      STORAGE_ADAPTER_DESCRIPTOR adapter{};
      adapter.Version = adapter.Size = sizeof(adapter);
      adapter.MaximumTransferLength = device->maxTransfer;
      adapter.AlignmentMask = device->alignmentMask;
      std::memcpy(out, &adapter, sizeof(adapter));
      returned = sizeof(adapter);
    }
  } else if (code == IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    // Pass-through must use one buffer for both input and output, as the request is written back
    // in place.
    if (out != in || outSize != inSize) {
      error = ERROR_INVALID_PARAMETER;
    } else {
      error = passThrough(*device, call, in, inSize);
      if (error == ERROR_SUCCESS) returned = inSize;
    }
  } else if (code == kIoctlCdromExclusiveAccess) {
    // The lock request is kept for inspection. The device's exclusiveLockError decides the answer.
    std::memcpy(&call.lock, in, std::min<std::size_t>(inSize, sizeof(call.lock)));
    error = device->exclusiveLockError;
  } else if (code != FSCTL_LOCK_VOLUME) {
    error = ERROR_INVALID_FUNCTION;
  }
  // Every call on a known handle is logged, failing ones included; FSCTL_LOCK_VOLUME always
  // succeeds.
  calls.push_back(call);
  return error;
}

DWORD FakeDeviceIo::passThrough(FakeCdrom& device, ControlCall& call, void* in, DWORD inSize) {
  // The request must be exactly a PassThroughRequest, sense area included.
  if (inSize != sizeof(PassThroughRequest)) return ERROR_INVALID_PARAMETER;
  auto& request = *static_cast<PassThroughRequest*>(in);
  SCSI_PASS_THROUGH_DIRECT& sptd = request.sptd;
  // Copied before any result is written, so the log shows the request exactly as it was sent.
  call.request = request;
  // What the system checks of the block itself.
  if (sptd.Length != sizeof(SCSI_PASS_THROUGH_DIRECT) || sptd.CdbLength > sizeof(sptd.Cdb) ||
      std::size_t{sptd.SenseInfoOffset} + sptd.SenseInfoLength > inSize) {
    return ERROR_INVALID_PARAMETER;
  }
  call.dataBuffer = sptd.DataBuffer;
  // The clock moves even when the device then fails, so a slow failing command still uses up time.
  clockMs += device.passThroughMs;
  const auto* data = static_cast<const std::uint8_t*>(sptd.DataBuffer);
  if (sptd.DataIn == SCSI_IOCTL_DATA_OUT && data != nullptr) {
    // Outgoing bytes are recorded before any fault, so a failed block still shows what was sent.
    call.dataOut.assign(data, data + sptd.DataTransferLength);
  }
  // A device error comes before the alignment check and before any data or status is written.
  if (device.passThroughError != ERROR_SUCCESS) return device.passThroughError;

  // The system refuses a buffer that breaks the adapter's alignment.
  if ((reinterpret_cast<std::uintptr_t>(sptd.DataBuffer) & device.alignmentMask) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  if (sptd.DataIn == SCSI_IOCTL_DATA_IN && sptd.DataBuffer != nullptr) {
    // Data in is cut to what the device holds, and DataTransferLength reports the bytes actually
    // delivered: asked 8 with 3 held gives 3.
    const DWORD length =
        std::min<DWORD>(sptd.DataTransferLength, static_cast<DWORD>(device.dataIn.size()));
    std::memcpy(sptd.DataBuffer, device.dataIn.data(), length);
    sptd.DataTransferLength = length;
  }
  sptd.ScsiStatus = device.scsiStatus;
  // Sense is written at SenseInfoOffset inside the request, cut to SenseInfoLength, and the new
  // length is written back.
  if (!device.sense.empty()) {
    const std::size_t length = std::min<std::size_t>(device.sense.size(), sptd.SenseInfoLength);
    auto* sense = reinterpret_cast<std::uint8_t*>(&request) + sptd.SenseInfoOffset;
    std::memcpy(sense, device.sense.data(), length);
    sptd.SenseInfoLength = static_cast<UCHAR>(length);
  }
  return ERROR_SUCCESS;
}

// Unknown handles are ignored, so they never drive the count below the true number.
void FakeDeviceIo::closeHandle(HANDLE handle) {
  if (byHandle(handle) != nullptr) --openHandles;
}

}  // namespace romlift::win32::test
