/*
 * Holds a drive for an update by writing sysfs attributes. engage reads the block device's
 * media-poll interval and sets it to zero, then writes the drive's SCSI address to its driver's
 * unbind file. release writes the address to the bind file and puts the saved poll interval back.
 * Each write that undoes a hold is also copied into a ReleaseWrites slot, so a fatal signal's
 * handler can replay it through releaseHeldDrivesNow with only open, write and close on fixed
 * arrays. obstacle looks at the mount table and at whether the unbind file is writable before
 * anything changes, and the destructor calls release.
 */
#include "platform/linux_sg/drive_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux_sg/mount_table.h"
#include "platform/posix/terminal_text.h"

namespace romlift::linux_sg {

namespace {

std::string bindFile(const std::string& driver, const char* what) {
  return std::string(kScsiDrivers) + "/" + driver + "/" + what;
}

std::string pollFile(const std::string& block) {
  return std::string(kBlockDevices) + "/" + block + "/events_poll_msecs";
}

// Removes trailing blanks, tabs and line ends, so "500\n" becomes "500". Text that is all blanks
// has no such character, so the npos case erases from 0 and leaves it empty.
std::string trimmed(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// A length equal to the limit is refused, so a zero byte always follows the copied text. Zeroing
// first clears what a longer earlier write left in the slot. The flag is set last, so writeAll
// only sees a slot whose bytes are already in place.
std::optional<std::size_t> ReleaseWrites::add(std::string_view path, std::string_view text) {
  if (path.size() >= kPathLength || text.size() >= kTextLength) return std::nullopt;
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.used.load()) continue;
    std::memset(slot.path, 0, sizeof slot.path);
    std::memset(slot.text, 0, sizeof slot.text);
    std::memcpy(slot.path, path.data(), path.size());
    std::memcpy(slot.text, text.data(), text.size());
    slot.used.store(true);
    return i;
  }
  return std::nullopt;
}

void ReleaseWrites::remove(std::size_t slot) {
  if (slot < kSlots) slots_[slot].used.store(false);
}

std::string ReleaseWrites::listed() const {
  std::string lines;
  for (const Slot& slot : slots_) {
    if (slot.used.load()) lines += std::string(slot.path) + "=" + slot.text + "\n";
  }
  return lines;
}

void ReleaseWrites::writeAll() {
  for (Slot& slot : slots_) {
    // exchange clears the flag as it reads it, so each kept write is made at most once even if
    // writeAll runs again. A file that cannot be opened, or a write that fails, is passed over.
    if (!slot.used.exchange(false)) continue;
    const int fd = ::open(slot.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t written = ::write(fd, slot.text, std::strlen(slot.text));
    static_cast<void>(written);
    ::close(fd);
  }
}

ReleaseWrites& processReleaseWrites() {
  static ReleaseWrites writes;
  return writes;
}

void releaseHeldDrivesNow() {
  processReleaseWrites().writeAll();
}

DriveHold::DriveHold(SgCalls& calls, ReleaseWrites* emergency)
    : calls_(calls), emergency_(emergency) {}

DriveHold::~DriveHold() {
  release();
}

// The mount check needs the device's block number, and the unbind check needs a named driver. A
// table that cannot be read is answered as "mounted".
std::optional<DriveHold::Obstacle> DriveHold::obstacle(SgCalls& calls, const SgDevice& device) {
  if (!device.blockNumber.empty()) {
    const MountLookup mount = findMount(calls, device.blockNumber);
    if (!mount.readable) {
      return Obstacle{"mounted", std::string("the mount table (") + kMountTable +
                                     ") could not be read, so a mounted disc cannot be ruled out"};
    }
    if (mount.mountPoint) {
      const std::string point = posix::escapedText(*mount.mountPoint);
      return Obstacle{"mounted", "its disc is mounted at " + point + ". Unmount it (umount " +
                                     point + ") and start romlift again"};
    }
  }
  if (!device.driver.empty() && !calls.mayWrite(bindFile(device.driver, "unbind"))) {
    return Obstacle{"cannotHold", "the kernel's " + posix::escapedText(device.driver) +
                                      " driver cannot be detached from it for the update (" +
                                      bindFile(device.driver, "unbind") +
                                      " is not writable). Run romlift as root"};
  }
  return std::nullopt;
}

std::optional<std::string> DriveHold::engage(const SgDevice& device) {
  // Engaging twice changes nothing and reports no problem.
  if (engaged_) return std::nullopt;
  if (auto problem = obstacle(calls_, device)) return problem->text;
  address_ = device.addressText();
  // Polling off first, so that no poll of the kernel's reaches the drive before its driver goes.
  if (!device.blockName.empty()) {
    const std::string path = pollFile(device.blockName);
    // Polling is touched only when its value was read and the zero was written. Otherwise
    // pollPath_ stays empty and release restores nothing.
    if (const auto setting = calls_.readText(path, kAttributeLimit)) {
      if (calls_.writeText(path, "0") == 0) {
        pollPath_ = path;
        pollSetting_ = trimmed(*setting);
        if (emergency_ != nullptr) pollSlot_ = emergency_->add(pollPath_, pollSetting_);
      }
    }
  }
  if (!device.driver.empty()) {
    const std::string unbind = bindFile(device.driver, "unbind");
    if (const int error = calls_.writeText(unbind, address_); error < 0) {
      // bindPath_ is still empty here, so this only puts polling back.
      release();
      return "the kernel's " + posix::escapedText(device.driver) +
             " driver could not be detached from it (" + unbind + ": " + std::strerror(-error) +
             ")";
    }
    bindPath_ = bindFile(device.driver, "bind");
    // The block device went with the driver; attaching it again makes a new one.
    if (pollSlot_ && emergency_ != nullptr) emergency_->remove(*pollSlot_);
    pollSlot_.reset();
    pollPath_.clear();
    // add gives no slot when all slots are taken; the hold still stands, but nothing is kept for a
    // signal.
    if (emergency_ != nullptr) bindSlot_ = emergency_->add(bindPath_, address_);
  }
  engaged_ = true;
  return std::nullopt;
}

// Writes the bind file before restoring polling. A failed poll write is not reported. Slots are
// freed and state cleared even when the bind fails, so a second call, as from the destructor,
// writes nothing.
std::optional<std::string> DriveHold::release() {
  std::optional<std::string> problem;
  if (!bindPath_.empty()) {
    if (const int error = calls_.writeText(bindPath_, address_); error < 0) {
      problem = "romlift: the drive at SCSI " + address_ +
                " could not be given back to its driver (" + bindPath_ + ": " +
                std::strerror(-error) + "). Attach it by hand: echo " + address_ + " > " +
                bindPath_;
    }
  }
  if (!pollPath_.empty()) calls_.writeText(pollPath_, pollSetting_);
  if (emergency_ != nullptr) {
    if (bindSlot_) emergency_->remove(*bindSlot_);
    if (pollSlot_) emergency_->remove(*pollSlot_);
  }
  bindSlot_.reset();
  pollSlot_.reset();
  bindPath_.clear();
  pollPath_.clear();
  engaged_ = false;
  return problem;
}

}  // namespace romlift::linux_sg
