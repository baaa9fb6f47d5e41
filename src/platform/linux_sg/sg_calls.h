// The system calls of the Linux pass-through layer, behind an interface so that tests answer
// them with fakes: the SCSI generic nodes (and the block nodes that stand in for them), the sysfs
// tree that describes them and holds their drivers, and the mount table.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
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
  // The sg node's own interface. write() of a request: 0 once the kernel has taken it (it is
  // sent then, and never again), or -errno when it has not.
  virtual int submit(int fd, const sg_io_hdr_t& request) = 0;
  // poll() for an answer to read, for at most `timeoutMs` however often a signal interrupts it:
  // 1 when there is one, 0 when the time passed, or -errno.
  virtual int awaitAnswer(int fd, int timeoutMs) = 0;
  // read() of an answer: 0 with the answered request in `answer`, or -errno (EAGAIN: none yet).
  virtual int receive(int fd, sg_io_hdr_t& answer) = 0;
  // Names in a directory, "." and ".." left out; empty when it cannot be read.
  virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
  virtual std::optional<std::string> readLink(const std::string& path) = 0;
  // At most `limit` bytes of a file; none when it cannot be read.
  virtual std::optional<std::string> readText(const std::string& path, std::size_t limit) = 0;
  // Writes `text` to an existing file (a sysfs attribute) in one write: 0, or -errno.
  virtual int writeText(const std::string& path, const std::string& text) = 0;
  // Whether this process may write the file.
  virtual bool mayWrite(const std::string& path) = 0;
};

// The real calls.
class SystemSgCalls : public SgCalls {
 public:
  int open(const std::string& path, int flags) override;
  void close(int fd) override;
  int sgIo(int fd, sg_io_hdr_t& request) override;
  int submit(int fd, const sg_io_hdr_t& request) override;
  int awaitAnswer(int fd, int timeoutMs) override;
  int receive(int fd, sg_io_hdr_t& answer) override;
  std::vector<std::string> listDirectory(const std::string& path) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path, std::size_t limit) override;
  int writeText(const std::string& path, const std::string& text) override;
  bool mayWrite(const std::string& path) override;
};

}  // namespace romlift::linux_sg
