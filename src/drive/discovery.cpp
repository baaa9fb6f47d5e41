#include "drive/discovery.h"

#include <memory>
#include <new>

namespace romlift {

namespace {

// Management requests go to the layer in a zeroed block of 256 bytes, freed after use.
struct ManagementBlock {
  alignas(8) std::uint8_t bytes[aspi::kManagementBlockSize];
};

template <typename Srb>
std::pair<std::unique_ptr<ManagementBlock>, Srb*> newManagementBlock() {
  auto storage = std::make_unique<ManagementBlock>();  // value-initialised: all zero
  Srb* srb = new (storage->bytes) Srb{};
  return {std::move(storage), srb};
}

// Windows 95 and NT 4.0 (4.0), 98 (4.10) and Me (4.90) keep the layer in the system directory.
// Other 4.x versions do not occur; they are treated as that line too.
bool loadsFromSystemDirectory(const OsVersion& version) {
  return version.major == 4;
}

}  // namespace

std::string aspiLibraryPath(System& system) {
  if (loadsFromSystemDirectory(system.osVersion())) {
    return system.systemDirectory() + "\\" + kAspiLibraryName;
  }
  // By full path from the program's own folder: the program runs elevated, and a library taken
  // from wherever it was started would let anyone who can write there run code as
  // administrator. Without that folder there is no path, and nothing is loaded.
  const std::string directory = system.programDirectory();
  if (directory.empty()) return {};
  return directory + "\\" + kAspiLibraryName;
}

void discoverDrives(System& system, AspiLink& aspi, DriveTable& drives,
                    AspiInterposer* interposer) {
  aspi.aspiLibrary = system.loadLibrary(aspiLibraryPath(system));
  if (aspi.aspiLibrary == nullptr) return;
  GenericProc support = system.resolve(aspi.aspiLibrary, "GetASPI32SupportInfo");
  GenericProc send = system.resolve(aspi.aspiLibrary, "SendASPI32Command");
  if (support == nullptr || send == nullptr) return;
  // GenericProc is the generic function pointer type that every entry point is carried as.
  const auto supportInfo = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(support);
  const auto sendCommand = reinterpret_cast<aspi::SendASPI32CommandFn>(send);
  if (interposer != nullptr) {
    interposer->attach(supportInfo, sendCommand);
    aspi.getASPI32SupportInfo = [interposer] { return interposer->supportInfo(); };
    aspi.sendASPI32Command = [interposer](void* srb) { return interposer->sendCommand(srb); };
  } else {
    aspi.getASPI32SupportInfo = supportInfo;
    aspi.sendASPI32Command = sendCommand;
  }

  const std::uint32_t info = aspi.getASPI32SupportInfo();
  const std::uint8_t adapterCount = aspi::supportAdapterCount(info);
  if (adapterCount == 0 || aspi::supportStatus(info) != aspi::SS_COMP) return;

  // One target count for all adapters: the last adapter that answers sets it.
  bool adapterAnswered = false;
  for (std::uint8_t ha = 0; ha < adapterCount; ++ha) {
    auto [storage, srb] = newManagementBlock<aspi::SRB_HAInquiry>();
    srb->SRB_Cmd = aspi::SC_HA_INQUIRY;
    srb->SRB_HaId = ha;
    if (aspi.sendASPI32Command(srb) == aspi::SS_COMP) {
      const std::uint8_t reported = srb->HA_Unique[3];
      aspi.maxTargets = reported == 0 ? 8 : reported;
      adapterAnswered = true;
    }
  }
  if (!adapterAnswered) return;

  // Every adapter and target is asked once, in order; CD/DVD devices beyond the table's
  // entries are counted as passed over.
  for (std::uint8_t ha = 0; ha < adapterCount; ++ha) {
    for (std::uint8_t target = 0; target < aspi.maxTargets; ++target) {
      auto [storage, srb] = newManagementBlock<aspi::SRB_GDEVBlock>();
      srb->SRB_Cmd = aspi::SC_GET_DEV_TYPE;
      srb->SRB_HaId = ha;
      srb->SRB_Target = target;
      srb->SRB_Lun = 0;
      if (aspi.sendASPI32Command(srb) != aspi::SS_COMP ||
          srb->SRB_DeviceType != aspi::DTYPE_CDROM) {
        continue;
      }
      drives.take(DriveInfo{ha, target});
    }
  }
}

void releaseAspiLibrary(System& system, AspiLink& aspi) {
  if (aspi.aspiLibrary == nullptr) return;
  system.freeLibrary(aspi.aspiLibrary);
  aspi = AspiLink{};
}

}  // namespace romlift
