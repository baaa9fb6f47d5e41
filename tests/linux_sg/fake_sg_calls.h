// The sg nodes and sysfs tree of a made-up machine: each node is a device at a SCSI address
// with its identification, and a handler answers its SG_IO requests.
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
};

class FakeSgCalls : public SgCalls {
 public:
  explicit FakeSgCalls(std::vector<FakeNode> machine) : nodes(std::move(machine)) {}

  std::vector<FakeNode> nodes;
  // Answers SG_IO on a node: 0 or -errno. By default every command ends with good status.
  std::function<int(const std::string& node, sg_io_hdr_t&)> onSgIo = [](const std::string&,
                                                                        sg_io_hdr_t&) { return 0; };
  std::vector<std::pair<std::string, int>> opens;  // node, flags
  std::map<int, std::string> openFds;              // fd -> node
  int sgIoCalls = 0;

  int open(const std::string& path, int flags) override {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (path != "/dev/" + nodes[i].name) continue;
      opens.emplace_back(path, flags);
      if (nodes[i].openError != 0) return -nodes[i].openError;
      const int fd = 100 + static_cast<int>(i);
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
    if (path != "/sys/class/scsi_generic") return names;
    for (const FakeNode& node : nodes) names.push_back(node.name);
    return names;
  }
  std::optional<std::string> readLink(const std::string& path) override {
    const FakeNode* node = find(path, "/device");
    if (node == nullptr) return std::nullopt;
    return "../../../" + node->address;
  }
  std::optional<std::string> readText(const std::string& path) override {
    for (const char* attribute : {"type", "vendor", "model", "rev"}) {
      const FakeNode* node = find(path, std::string("/device/") + attribute);
      if (node == nullptr) continue;
      const std::string a = attribute;
      if (a == "type") return node->type + "\n";
      if (a == "vendor") return node->vendor + "\n";
      if (a == "model") return node->model + "\n";
      return node->rev + "\n";
    }
    return std::nullopt;
  }

 private:
  const FakeNode* find(const std::string& path, const std::string& suffix) const {
    for (const FakeNode& node : nodes) {
      if (path == "/sys/class/scsi_generic/" + node.name + suffix) return &node;
    }
    return nullptr;
  }
};

}  // namespace romlift::linux_sg
