// What stands at an output's name: romlift-pack replaces only a regular file with one name that
// is none of its inputs, and says why it refuses anything else; what stood there is left as it
// was.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

namespace fs = std::filesystem;

// A fixture for romlift-pack's output checks: SetUp makes a small synthetic image and keeps its
// bytes, buildTo runs build from that image to a given output, and makeSocket binds a Unix socket
// whose descriptor TearDown closes. The tests place various non-regular files, links, hard-linked
// files or folders at the output name, or name an input by a roundabout path. They check for a
// refusal with the expected reason, an unchanged object and target, and no unfinished files. Other
// tests cover permissions kept on a replaced file, the system's error text for an uncreatable
// output, and the --help wording.
class OutputFileTest : public PackTest {
 protected:
  void SetUp() override {
    PackTest::SetUp();
    // The bytes are kept so that tests can later show the image was never overwritten.
    image_ = synthImage("image.img", 0x1000, 7);
    imageBytes_ = readFile(image_);
  }

  CommandResult buildTo(const fs::path& output) const {
    return pack({"build", "--image", image_.string(), "--model", "JJX-573", "--version", "1.02",
                 "--upload-length", "0x1000", "-o", output.string()});
  }

  // A bound socket at `at`: a non-regular file that anybody can make.
  bool makeSocket(const fs::path& at) {
    // Stored before any check, so TearDown closes the descriptor even when the path turns out too
    // long.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path exactly its size is refused too.
    if (socket_ < 0 || at.string().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, at.c_str());
    // bind creates the socket file at the path; the descriptor stays open until the test or
    // TearDown closes it.
    return ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }

  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    PackTest::TearDown();
  }

  fs::path image_;
  Bytes imageBytes_;
  int socket_ = -1;
};

// What stands at a path, compared before and after a refused build so that any change shows,
// including one to a link's target.
struct Kind {
  bool exists = false;
  fs::file_type type = fs::file_type::none;
  fs::file_type targetType = fs::file_type::none;  // of what a link points to
};

// symlink_status does not follow a link, so a dangling link still counts as existing. status
// follows the link and, with the error code absorbed, reports not_found for a dangling one instead
// of throwing.
Kind kindOf(const fs::path& at) {
  std::error_code ec;
  const auto own = fs::symlink_status(at, ec);
  return {fs::exists(own), own.type(), fs::status(at, ec).type()};
}

bool operator==(const Kind& a, const Kind& b) {
  return a.exists == b.exists && a.type == b.type && a.targetType == b.targetType;
}

TEST_F(OutputFileTest, WhatIsNoLoneRegularFileIsRefusedAndKept) {
  struct Case {
    const char* name;
    std::function<bool()> prepare;  // makes {out}; false when this system does not let it
    const char* reason;             // a part of the one line on standard error
  };
  const auto out = path("out");
  const Case cases[] = {
      {"a FIFO", [&] { return ::mkfifo(out.c_str(), 0644) == 0; }, "not a regular file"},
      {"a socket", [&] { return makeSocket(out); }, "not a regular file"},
      {"a device node",
       [&] {
         // A node of /dev/null's numbers made in the test's folder; only root may make one.
         return ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       "not a regular file"},
      {"a dangling symbolic link", [&] { return (fs::create_symlink(path("nowhere"), out), true); },
       "symbolic link"},
      {"a symbolic link to a file",
       [&] {
         writeFile(path("target"), {1, 2, 3});
         fs::create_symlink(path("target"), out);
         return true;
       },
       "symbolic link"},
      {"a file with a second name",
       [&] {
         writeFile(path("target"), {1, 2, 3});
         fs::create_hard_link(path("target"), out);
         return true;
       },
       "hard link"},
      {"a folder", [&] { return fs::create_directory(out); }, "directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root, mknod fails, so only the device case may be skipped; any other failed
    // preparation is reported.
    if (!c.prepare()) {
      EXPECT_EQ(c.reason, std::string{"not a regular file"}) << "only a device may be unmakeable";
      continue;
    }
    const Kind before = kindOf(out);
    const auto result = buildTo(out);
    expectRefused(result, {});
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_TRUE(kindOf(out) == before);
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(path("nowhere")));
    if (fs::exists(path("target"))) {
      // The file reached through the link keeps its three bytes.
      EXPECT_EQ(readFile(path("target")), (Bytes{1, 2, 3}));
    }
    EXPECT_TRUE(unfinishedFiles().empty());
    // Closes the socket and removes whatever stands at out, including a folder, so the next case
    // starts with nothing there.
    if (socket_ >= 0) ::close(std::exchange(socket_, -1));
    fs::remove_all(out);
    fs::remove(path("target"));
  }
}

TEST_F(OutputFileTest, AnInputUnderAnyNameIsNoOutput) {
  const auto program = path("probe");
  fs::copy_file(embeddedProbe(), program);
  const auto package = path("one.pkg");
  ASSERT_EQ(pack({"compress", "--entry", image_.string() + ":123456:AB01", "--model", "ZJX-962",
                  "--version", "1.01", "--upload-length", "0x1000", "-o", package.string()})
                .status,
            0);
  const auto programBytes = readFile(program);
  const auto packageBytes = readFile(package);
  // Spells a path as dir/./../dir/file, the same file under another name: /tmp/t/probe becomes
  // /tmp/t/./../t/probe. The tool must compare the files themselves, not how their names are
  // spelled.
  const auto roundabout = [&](const fs::path& file) {
    return (file.parent_path() / "." / ".." / file.parent_path().filename() / file.filename())
        .string();
  };

  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"extract over its program", {"extract", program.string(), "-o", roundabout(program)}},
      {"expand over its package",
       {"expand", package.string(), "--entry", "1", "-o", roundabout(package)}},
      {"build over its image",
       {"build", "--image", image_.string(), "--model", "JJX-573", "--version", "1.02",
        "--upload-length", "0x1000", "-o", roundabout(image_)}},
      {"compress over its second image",
       {"compress", "--entry", path("other.img").string() + ":123456:AB01", "--entry",
        image_.string() + ":123457:AB02", "--model", "ZJX-962", "--version", "1.01",
        "--upload-length", "0x1000", "-o", roundabout(image_)}},
  };
  // Made only now, since the case list holds just argument strings; the compress case needs this
  // file as an input.
  fs::copy_file(image_, path("other.img"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = pack(c.args);
    expectRefused(result, {});
    EXPECT_NE(result.err.find("is the input"), std::string::npos) << result.err;
  }
  EXPECT_EQ(readFile(program), programBytes);
  EXPECT_EQ(readFile(package), packageBytes);
  EXPECT_EQ(readFile(image_), imageBytes_);
  EXPECT_TRUE(unfinishedFiles().empty());
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionsButNoSetIdBits) {
  const auto package = path("one.pkg");
  ASSERT_EQ(buildTo(package).status, 0);
  const auto program = path("probe");
  fs::copy_file(embeddedProbe(), program);
  // 06750 sets setuid and setgid on top of rwxr-x---.
  ASSERT_EQ(::chmod(program.c_str(), 06750), 0);

  const auto embedded = pack({"embed", package.string(), program.string()});
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  // The permission bits stay 0750 while both set-id bits are dropped.
  EXPECT_EQ(after.st_mode & 07777, 0750u);
}

TEST_F(OutputFileTest, UncreatableOutputNamesTheSystemsReason) {
  // The parent folder does not exist, so creating the file fails with ENOENT, whose system text
  // the message must include.
  const auto result = buildTo(path("missing") / "out");
  expectRefused(result, {});
  EXPECT_NE(result.err.find("cannot create the output file: No such file or directory"),
            std::string::npos)
      << result.err;
}

TEST_F(OutputFileTest, HelpSaysWhichOutputsAreRefused) {
  const auto result = pack({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("a symbolic link, a second name of a file, a device, a FIFO"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace romlift::tools_test
