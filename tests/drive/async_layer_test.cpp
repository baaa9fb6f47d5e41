// A layer that answers SS_PENDING and completes the request later from its own thread, the
// way a real ASPI layer does: the transport must poll until the status changes, and take the
// sense bytes only after that.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "drive/commands.h"
#include "fake_system.h"
#include "fake_window.h"

namespace romlift {
namespace {

// Plain entry points carry no context: the one completion thread of the test lives here.
std::thread completer;

std::uint32_t ROMLIFT_ASPI_CALL laterSend(void* srb) {
  auto* header = static_cast<aspi::SRB_Header*>(srb);
  if (header->SRB_Cmd != aspi::SC_EXEC_SCSI_CMD) {
    header->SRB_Status = aspi::SS_COMP;
    return aspi::SS_COMP;
  }
  auto* block = static_cast<aspi::SRB_ExecSCSICmd*>(srb);
  std::atomic_ref<std::uint8_t>(block->SRB_Status).store(aspi::SS_PENDING);
  completer = std::thread([block] {
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    block->SenseArea[2] = 0x0B;  // aborted command
    std::atomic_ref<std::uint8_t>(block->SRB_Status).store(aspi::SS_ERR);
  });
  return aspi::SS_PENDING;
}

TEST(TransportPolling, WaitsForALayerThatCompletesLater) {
  test::FakeSystem system;
  test::FakeWindow window;
  AspiLink aspi;
  aspi.sendASPI32Command = &laterSend;
  DriveTable drives;
  drives.append(DriveInfo{0, 0});
  Transport transport(system, window, aspi, drives);

  EXPECT_FALSE(testUnitReady(transport));
  completer.join();
  EXPECT_EQ(transport.sense[2], 0x0B);
  EXPECT_EQ(window.processMessagesCount, 1);
}

}  // namespace
}  // namespace romlift
