// The system calls of the Linux pass-through layer, behind an interface so that tests answer
// them with fakes: the SCSI generic nodes and the sysfs tree that describes them.
#pragma once

#include <scsi/sg.h>

#include <optional>
#include <string>
#include <vector>

namespace romlift::linux_sg {

class SgCalls {
 public:
  virtual ~SgCalls() = default;
  // A file descriptor, or -errno.
  virtual int open(const std::string& path, int flags) = 0;
  virtual void close(int fd) = 0;
  // ioctl(SG_IO): 0 once the command has ended (its outcome is in `request`), or -errno when
  // the kernel did not take or finish it.
  virtual int sgIo(int fd, sg_io_hdr_t& request) = 0;
  // Names in a directory, "." and ".." left out; empty when it cannot be read.
  virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
  virtual std::optional<std::string> readLink(const std::string& path) = 0;
  virtual std::optional<std::string> readText(const std::string& path) = 0;
};

// The real calls.
class SystemSgCalls : public SgCalls {
 public:
  int open(const std::string& path, int flags) override;
  void close(int fd) override;
  int sgIo(int fd, sg_io_hdr_t& request) override;
  std::vector<std::string> listDirectory(const std::string& path) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path) override;
};

}  // namespace romlift::linux_sg
