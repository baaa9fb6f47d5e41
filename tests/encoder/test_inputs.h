// Inputs that exercise the encoder's corners: runs, text, firmware-like images, noise, and
// sizes around the dictionary and block limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace romlift::encoder::testing {

// Inputs are made when a test runs, not when the tests are listed.
struct InputCase {
  std::string name;
  std::vector<std::uint8_t> (*make)() = nullptr;
};

// Deterministic noise: no match worth taking.
std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed);

std::vector<InputCase> variedInputs();

// Test names and failure messages show an input's name.
void PrintTo(const InputCase& input, std::ostream* os);
struct InputName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& param) const {
    return param.param.name;
  }
};

}  // namespace romlift::encoder::testing
