// The sg nodes, CD-ROM block nodes, sysfs tree and mount table of a made-up machine: each node
// is a device at a SCSI address with its identification, driver and block device, and a handler
// answers its SG_IO requests. Writes to sysfs are recorded, never made.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

struct FakeNode {
  std::string name;     // "sg1"
  std::string address;  // "2:0:0:0"
  std::string type = "5";
  int openError = 0;  // errno of open, 0 when it opens
  std::string vendor = "KTV     ";
  std::string model = "DVDRW JJX-573   ";
  std::string rev = "1.01";
  std::string driver{};       // "sr" when the CD-ROM driver has it
  std::string block{};        // its block device, "sr0"
  std::string blockNumber{};  // "11:0"
};

class FakeSgCalls : public SgCalls {
 public:
  explicit FakeSgCalls(std::vector<FakeNode> machine) : nodes(std::move(machine)) {}

  std::vector<FakeNode> nodes;
  bool sgLoaded = true;  // false: no /sys/class/scsi_generic, the block nodes instead
  std::string mountTable;
  bool mountTableReadable = true;
  bool sysfsWritable = true;
  std::map<std::string, int> writeErrors;                   // path -> errno of a write there
  std::map<std::string, std::string> files;                 // further readable files
  std::vector<std::pair<std::string, std::string>> writes;  // path, text
  // Answers SG_IO on a node: 0 or -errno. By default every command ends with good status.
  std::function<int(const std::string& node, sg_io_hdr_t&)> onSgIo = [](const std::string&,
                                                                        sg_io_hdr_t&) { return 0; };
  std::vector<std::pair<std::string, int>> opens;  // node, flags
  std::map<int, std::string> openFds;              // fd -> node
  int sgIoCalls = 0;

  int open(const std::string& path, int flags) override {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::string nodeName = sgLoaded ? nodes[i].name : nodes[i].block;
      if (nodeName.empty() || path != "/dev/" + nodeName) continue;
      opens.emplace_back(path, flags);
      if (nodes[i].openError != 0) return -nodes[i].openError;
      const int fd = 100 + static_cast<int>(i) + 100 * static_cast<int>(opens.size());
      openFds[fd] = path;
      return fd;
    }
    return -ENOENT;
  }
  void close(int fd) override { openFds.erase(fd); }
  int sgIo(int fd, sg_io_hdr_t& request) override {
    ++sgIoCalls;
    const auto node = openFds.find(fd);
    if (node == openFds.end()) return -EBADF;
    return onSgIo(node->second, request);
  }
  std::vector<std::string> listDirectory(const std::string& path) override {
    std::vector<std::string> names;
    for (const FakeNode& node : nodes) {
      if (sgLoaded && path == "/sys/class/scsi_generic") names.push_back(node.name);
      if (!sgLoaded && path == "/sys/class/block" && !node.block.empty()) {
        names.push_back(node.block);
      }
      if (sgLoaded && !node.block.empty() && path == entry(node) + "/device/block") {
        names.push_back(node.block);
      }
    }
    return names;
  }
  std::optional<std::string> readLink(const std::string& path) override {
    for (const FakeNode& node : nodes) {
      if (path == entry(node) + "/device") return "../../../" + node.address;
      if (path == entry(node) + "/device/driver" && !node.driver.empty()) {
        return "../../../../../../bus/scsi/drivers/" + node.driver;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> readText(const std::string& path, std::size_t limit) override {
    const auto text = textAt(path);
    if (!text) return std::nullopt;
    return text->substr(0, limit);
  }
  int writeText(const std::string& path, const std::string& text) override {
    writes.emplace_back(path, text);
    const auto error = writeErrors.find(path);
    return error == writeErrors.end() ? 0 : -error->second;
  }
  bool mayWrite(const std::string&) override { return sysfsWritable; }

 private:
  std::string entry(const FakeNode& node) const {
    return sgLoaded ? "/sys/class/scsi_generic/" + node.name : "/sys/class/block/" + node.block;
  }
  std::optional<std::string> textAt(const std::string& path) const {
    if (path == "/proc/self/mountinfo") {
      return mountTableReadable ? std::optional<std::string>(mountTable) : std::nullopt;
    }
    if (const auto file = files.find(path); file != files.end()) return file->second;
    for (const FakeNode& node : nodes) {
      const std::string device = entry(node) + "/device/";
      if (path == device + "type") return node.type + "\n";
      if (path == device + "vendor") return node.vendor + "\n";
      if (path == device + "model") return node.model + "\n";
      if (path == device + "rev") return node.rev + "\n";
      if (node.block.empty()) continue;
      if (path == device + "block/" + node.block + "/dev" ||
          (!sgLoaded && path == entry(node) + "/dev")) {
        return node.blockNumber + "\n";
      }
    }
    return std::nullopt;
  }
};

}  // namespace romlift::linux_sg
