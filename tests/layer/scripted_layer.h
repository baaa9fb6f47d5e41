// An ASPI layer for tests that answers with what the test scripts: one adapter, a CD/DVD
// device at one target, and a handler for each command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "drive/aspi.h"
#include "seams/forwarding_system.h"

namespace romlift::layer {

class ScriptedLayer {
 public:
  std::uint8_t cdTarget = 3;
  std::uint8_t maxTargets = 8;
  // Fills in the answer of a command; by default every command succeeds with no data.
  std::function<std::uint8_t(aspi::SRB_ExecSCSICmd&)> onCommand = [](aspi::SRB_ExecSCSICmd&) {
    return aspi::SS_COMP;
  };
  int requests = 0;

  std::uint32_t supportInfo() { return std::uint32_t{aspi::SS_COMP} << 8 | 1; }

  std::uint32_t sendCommand(void* srb) {
    ++requests;
    auto* header = static_cast<aspi::SRB_Header*>(srb);
    std::uint8_t status = aspi::SS_INVALID_CMD;
    switch (header->SRB_Cmd) {
      case aspi::SC_HA_INQUIRY:
        static_cast<aspi::SRB_HAInquiry*>(srb)->HA_Unique[3] = maxTargets;
        status = aspi::SS_COMP;
        break;
      case aspi::SC_GET_DEV_TYPE: {
        auto* block = static_cast<aspi::SRB_GDEVBlock*>(srb);
        status = block->SRB_Target == cdTarget ? aspi::SS_COMP : aspi::SS_NO_DEVICE;
        if (status == aspi::SS_COMP) block->SRB_DeviceType = aspi::DTYPE_CDROM;
        break;
      }
      case aspi::SC_GETSET_TIMEOUTS:
        status = aspi::SS_COMP;
        break;
      case aspi::SC_EXEC_SCSI_CMD:
        status = onCommand(*static_cast<aspi::SRB_ExecSCSICmd*>(srb));
        break;
      default:
        break;
    }
    // A pending command is completed by whoever the handler gave it to.
    if (status != aspi::SS_PENDING) header->SRB_Status = status;
    return status;
  }
};

// A system whose ASPI library, wherever it is loaded from, is `layer` behind two plain entry
// points, as a library exports them: they carry no context, so one scripted layer at a time is
// the library, for as long as this system lives.
class ScriptedLibrarySystem final : public ForwardingSystem {
 public:
  ScriptedLibrarySystem(System& host, ScriptedLayer& layer) : ForwardingSystem(host) {
    active() = &layer;
  }
  ~ScriptedLibrarySystem() override { active() = nullptr; }
  ScriptedLibrarySystem(const ScriptedLibrarySystem&) = delete;
  ScriptedLibrarySystem& operator=(const ScriptedLibrarySystem&) = delete;

  void* loadLibrary(const std::string&) override { return &handle_; }
  GenericProc resolve(void* library, const char* name) override {
    if (library != &handle_ || name == nullptr) return nullptr;
    // GenericProc is the generic function pointer type that every entry point is carried as.
    const std::string entry(name);
    if (entry == "GetASPI32SupportInfo") {
      return reinterpret_cast<GenericProc>(&ScriptedLibrarySystem::supportInfo);
    }
    if (entry == "SendASPI32Command") {
      return reinterpret_cast<GenericProc>(&ScriptedLibrarySystem::sendCommand);
    }
    return nullptr;
  }
  void freeLibrary(void*) override {}

 private:
  static ScriptedLayer*& active() {
    static ScriptedLayer* layer = nullptr;
    return layer;
  }
  static std::uint32_t ROMLIFT_ASPI_CALL supportInfo() { return active()->supportInfo(); }
  static std::uint32_t ROMLIFT_ASPI_CALL sendCommand(void* srb) {
    return active()->sendCommand(srb);
  }

  char handle_ = 0;
};

}  // namespace romlift::layer
