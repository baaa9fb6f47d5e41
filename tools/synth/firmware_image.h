// A deterministic stand-in for drive firmware, for tests, benchmarks and the generated package.
//
// The bytes are not real firmware, but they are laid out like it: stretches of machine code
// built from a small instruction set with recurring idioms, pointer and value tables, NUL-
// terminated message texts, runs of FFh padding between sections and at the end, and a few
// blocks of high-entropy data. A dictionary coder therefore finds the same mix of short and
// long matches in it that it finds in firmware, and it neither collapses like zeros nor stays
// at full size like noise.
//
// The same size and seed give the same bytes on every host and compiler: the generator uses
// its own random number source and no floating point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace romlift::synth {

// Fills `image` with a firmware-like image chosen by `seed`.
void fillFirmwareImage(std::span<std::uint8_t> image, std::uint64_t seed);

// Returns a firmware-like image of `size` bytes chosen by `seed`.
std::vector<std::uint8_t> firmwareImage(std::size_t size, std::uint64_t seed);

}  // namespace romlift::synth
