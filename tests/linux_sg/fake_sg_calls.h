// The sg nodes, CD-ROM block nodes, sysfs tree and mount table of a made-up machine: each node
// is a device at a SCSI address with its identification, driver and block device, and a handler
// answers its requests, whether they come by SG_IO or are written to the node and read back.
// Writes to sysfs are recorded, never made.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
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
  // Answers a request on a node: 0, or -errno (of SG_IO, or of the write that hands it over,
  // which then takes nothing). By default every command ends with good status.
  std::function<int(const std::string& node, sg_io_hdr_t&)> onSgIo = [](const std::string&,
                                                                        sg_io_hdr_t&) { return 0; };
  std::vector<std::pair<std::string, int>> opens;  // node, flags
  std::map<int, std::string> openFds;              // fd -> node
  int sgIoCalls = 0;

  // The requests written to nodes, as the kernel took them, with their command bytes.
  struct Written {
    std::string node;
    sg_io_hdr_t request;
    std::vector<std::uint8_t> cdb;
  };
  std::vector<Written> written;
  // What reads give before the answer, in turn: -EAGAIN, -EINTR, ...
  std::deque<int> readsBeforeTheAnswer;
  int waitsInterrupted = 0;      // waits for an answer that a signal ends first
  bool answersLost = false;      // a written request's answer never comes
  int readError = 0;             // errno of the read that should give the answer; 0: it gives it
  bool answerOfAnother = false;  // the answer read is another request's
  std::vector<int> waits;        // the time-out of each wait for an answer, in ms
  int reads = 0;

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
  int submit(int fd, const sg_io_hdr_t& request) override {
    const auto node = openFds.find(fd);
    if (node == openFds.end()) return -EBADF;
    sg_io_hdr_t answer = request;
    // The device answers at once; the data and sense go to the caller's buffers, as the kernel
    // copies them when the answer is read.
    if (const int error = onSgIo(node->second, answer); error != 0) return error;
    written.push_back({node->second, request, {request.cmdp, request.cmdp + request.cmd_len}});
    if (answerOfAnother) ++answer.pack_id;
    if (!answersLost) answers[fd].push_back(answer);
    return 0;
  }
  int awaitAnswer(int fd, int timeoutMs) override {
    waits.push_back(timeoutMs);
    if (waitsInterrupted > 0) {
      --waitsInterrupted;
      return -EINTR;
    }
    return answers[fd].empty() ? 0 : 1;
  }
  int receive(int fd, sg_io_hdr_t& answer) override {
    ++reads;
    if (!readsBeforeTheAnswer.empty()) {
      const int error = readsBeforeTheAnswer.front();
      readsBeforeTheAnswer.pop_front();
      return error;
    }
    if (answers[fd].empty()) return -EAGAIN;
    if (readError != 0) return -readError;
    answer = answers[fd].front();
    answers[fd].pop_front();
    return 0;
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
  std::map<int, std::deque<sg_io_hdr_t>> answers;  // fd -> answers not read yet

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
