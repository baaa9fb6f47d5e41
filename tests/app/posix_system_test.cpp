// The console's files: the exit-code report never follows a symbolic link planted at its name
// nor opens a FIFO or a device there, and the restart step deletes the layer's file in the
// current directory only, whatever that directory is called.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/exit_report.h"
#include "platform/posix/posix_system.h"
#include "text_files.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

// Runs the test in a fresh folder as the current directory, since the program's file names
// are relative to it.
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::temp_directory_path() /
            (std::string("romlift-posix-") + info->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    previous_ = fs::current_path();
    fs::current_path(base_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(base_);
  }

  fs::path base_;
  fs::path previous_;
  std::ostringstream notices_;
  posix::PosixSystem system_{notices_};
};

TEST_F(PosixFiles, ReportFilesNeverGoThroughALinkOrIntoAnythingButAFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // puts something at the report's name
    bool opens;
    const char* notice;
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, true, ""},
      {"an old report", [](const fs::path& at) { std::ofstream(at) << "0 \n"; }, true, ""},
      {"a link to another file",
       [](const fs::path& at) {
         std::ofstream("victim") << "keep";
         fs::create_symlink(fs::absolute("victim"), at);
       },
       false, "is a symbolic link"},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink(fs::absolute("made"), at); },
       false, "is a symbolic link"},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false,
       "is not a regular file"},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("c");
    fs::create_directories("c/kv/bin/logs");
    for (const fs::path& at : {fs::path("outfile"), fs::path("c/kv/bin/logs/cpeExitCode.txt")}) {
      SCOPED_TRACE(at.string());
      fs::remove_all(at);
      fs::remove("victim");
      c.plant(at);
      const auto kind = fs::symlink_status(at).type();
      notices_.str("");

      std::unique_ptr<TextFile> file;
      if (at == "outfile") {
        file = app::openOutfile(system_);
      } else {
        EXPECT_EQ(app::openExitCodeFile(system_, file),
                  c.opens ? app::LogFileResult::opened : app::LogFileResult::notOpened);
      }
      EXPECT_EQ(file != nullptr, c.opens);
      if (file) {
        app::writeExitCode(*file, 3010);
        file.reset();
        EXPECT_EQ(contents(at), "3010 \n");
        struct stat st {};
        ASSERT_EQ(::stat(at.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others
      } else {
        EXPECT_EQ(fs::symlink_status(at).type(), kind);
        EXPECT_NE(notices_.str().find(c.notice), std::string::npos) << notices_.str();
      }
      EXPECT_FALSE(fs::exists("made"));
      if (fs::exists("victim")) {
        EXPECT_EQ(contents("victim"), "keep");
      }
    }
  }
}

TEST_F(PosixFiles, DeletesAFileInTheCurrentDirectoryWhateverItsName) {
  // Under the old mapping the name's backslashes became folders and climbed two levels.
  const fs::path inner = base_ / "a" / "b" / "x\\..\\..";
  fs::create_directories(inner);
  for (const fs::path& folder : {base_, base_ / "a", base_ / "a" / "b", inner}) {
    std::ofstream(folder / "Wnaspi32.dll") << "layer";
  }
  fs::current_path(inner);
  system_.deleteFile(".\\Wnaspi32.dll");
  EXPECT_FALSE(fs::exists(inner / "Wnaspi32.dll"));
  for (const fs::path& folder : {base_, base_ / "a", base_ / "a" / "b"}) {
    EXPECT_TRUE(fs::exists(folder / "Wnaspi32.dll")) << folder;
  }
}

}  // namespace
}  // namespace romlift::test
