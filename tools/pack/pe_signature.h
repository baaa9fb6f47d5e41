// Whether a Windows program carries an Authenticode signature: the security entry of its PE
// data directories (the certificate table) names bytes.
#pragma once

#include <cstdint>
#include <span>

namespace romlift::pack {

// False for anything that is not a PE file (the Linux program) or a PE file without one.
bool hasCertificateTable(std::span<const std::uint8_t> program);

}  // namespace romlift::pack
