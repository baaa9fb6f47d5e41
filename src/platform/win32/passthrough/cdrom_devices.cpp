/*
 * Turns the system's device names into CD-ROM numbers and opens each \\.\CdRomN for pass-through,
 * reading its SCSI address and then its adapter's alignment. Opened devices join the scan in
 * number order; those refused for access are listed by path, and any other failure drops the
 * device.
 */
#include "platform/win32/passthrough/cdrom_devices.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace romlift::win32 {

namespace {

constexpr std::string_view kCdromPrefix = "cdrom";
// More digits than this is no device number the system gives.
constexpr std::size_t kMaxNumberDigits = 6;
// A page-aligned buffer suits every adapter; a mask beyond that, or not of the form 2^k - 1,
// is taken as the page.
constexpr DWORD kPageMask = 0xFFF;

bool cdromNumber(const std::string& name, std::uint32_t& number) {
  // One to six digits: "cdrom" alone and "cdrom1234567" are rejected, which also keeps the number
  // far below 2^32.
  if (name.size() <= kCdromPrefix.size() || name.size() > kCdromPrefix.size() + kMaxNumberDigits) {
    return false;
  }
  for (std::size_t i = 0; i < kCdromPrefix.size(); ++i) {
    // Compared without case, so "CdRom3" matches the lower-case prefix.
    if (std::tolower(static_cast<unsigned char>(name[i])) != kCdromPrefix[i]) return false;
  }
  number = 0;
  for (std::size_t i = kCdromPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(name[i] - '0');
  }
  return true;
}

void readAlignment(DeviceIo& io, CdromDevice& device) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAdapterProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ADAPTER_DESCRIPTOR adapter{};
  DWORD returned = 0;
  // An answer that stops before AdapterUsesPio may not hold AlignmentMask; the mask then stays as
  // it was, 0 for a new device.
  if (io.deviceIoControl(device.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                         &adapter, sizeof(adapter), returned) != ERROR_SUCCESS ||
      returned < offsetof(STORAGE_ADAPTER_DESCRIPTOR, AdapterUsesPio)) {
    return;
  }
  const DWORD mask = adapter.AlignmentMask;
  // Mask 3 (4-byte alignment) is kept; 6 is not of the form 2^k - 1 and 0x1FFF is beyond a page,
  // so both become 0xFFF.
  device.alignmentMask = (mask & (mask + 1)) == 0 && mask <= kPageMask ? mask : kPageMask;
}

}  // namespace

std::vector<std::uint32_t> cdromNumbers(const std::vector<std::string>& names) {
  std::vector<std::uint32_t> numbers;
  for (const std::string& name : names) {
    std::uint32_t number = 0;
    if (cdromNumber(name, number)) numbers.push_back(number);
  }
  // "CdRom1" and "CDROM01" both give 1, so that device is opened once.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

bool openCdrom(DeviceIo& io, CdromDevice& device, DWORD& error) {
  // Pass-through needs read and write access; others may keep using the drive meanwhile.
  device.handle = io.createFile(device.path, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, error);
  if (device.handle == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  error = io.deviceIoControl(device.handle, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &device.address,
                             sizeof(device.address), returned);
  // A short answer leaves part of the address unset, so it counts as a failure.
  if (error == ERROR_SUCCESS && returned < sizeof(device.address)) error = ERROR_INVALID_DATA;
  if (error != ERROR_SUCCESS) {
    io.closeHandle(device.handle);
    device.handle = INVALID_HANDLE_VALUE;
    return false;
  }
  readAlignment(io, device);
  return true;
}

CdromScan openCdromDevices(DeviceIo& io) {
  CdromScan scan;
  for (std::uint32_t number : cdromNumbers(io.dosDeviceNames())) {
    CdromDevice device;
    device.path = "\\\\.\\CdRom" + std::to_string(number);
    DWORD error = ERROR_SUCCESS;
    if (openCdrom(io, device, error)) {
      scan.devices.push_back(std::move(device));
    } else if (error == ERROR_ACCESS_DENIED) {
      scan.refused.push_back(device.path);
    }
  }
  return scan;
}

}  // namespace romlift::win32
