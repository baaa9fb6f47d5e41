/*
 * Fills a byte span with firmware-like content that depends only on the seed and the span's size.
 * FirmwareGenerator draws every choice from one SplitMix64 source in a fixed order, so reordering
 * or adding a draw changes the output for every seed. Its constructor first makes a shuffled
 * instruction set, then builds shared idioms and prologues from it. run() then writes a vector
 * table, a random mix of code, table, text, entropy and padding sections, and FFh up to the end.
 * Writer keeps every write inside the span by dropping bytes past its end.
 */
#include "synth/firmware_image.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace romlift::synth {
namespace {

// SplitMix64: tiny and identical on every platform, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); n > 0.
  std::uint32_t below(std::uint32_t n) {
    // Scales the top 32 bits by n and keeps the high half of the product: a top half of 80000000h
    // with n = 100 gives 50.
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
  // In [lo, hi].
  std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 56); }
  // In [0, n), small values far likelier than large ones, as register numbers, opcodes and
  // call targets are in real code.
  std::uint32_t skewed(std::uint32_t n) { return below(below(n) + 1); }

 private:
  std::uint64_t state_;
};

// Writes sequentially into the image and drops whatever would pass its end.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> image) : image_(image) {}

  bool full() const { return pos_ >= image_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return image_.size() - pos_; }
  void put(std::uint8_t b) {
    // Bytes past the end are dropped rather than treated as an error, so pos_ never exceeds the
    // size and left() cannot wrap; sections may write past their budget.
    if (pos_ < image_.size()) image_[pos_++] = b;
  }
  void put16(std::uint32_t v) {
    put(static_cast<std::uint8_t>(v >> 8));
    put(static_cast<std::uint8_t>(v));
  }
  void put32(std::uint32_t v) {
    put16(v >> 16);
    put16(v);
  }
  void put(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) put(b);
  }
  void fill(std::uint8_t b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(b);
  }
  // boundary must be non-zero; filling stops at the image end even if the position is still
  // unaligned.
  void align(std::size_t boundary, std::uint8_t b) {
    while (pos_ % boundary != 0 && !full()) put(b);
  }

 private:
  std::span<std::uint8_t> image_;
  std::size_t pos_ = 0;
};

using Bytes = std::vector<std::uint8_t>;

// A made-up big-endian instruction set: an opcode byte followed by up to three operands.
enum class Operand : std::uint8_t { registers, immediate, variable, branch, call };

struct InstructionForm {
  std::uint8_t opcode = 0;
  std::uint8_t operandCount = 0;
  std::array<Operand, 3> operands{};
};

constexpr std::size_t kFormCount = 64;
constexpr std::size_t kIdiomCount = 256;
constexpr std::size_t kVariableCount = 48;
constexpr std::size_t kCallTargetCount = 96;
constexpr std::size_t kModuleIdiomCount = 12;
constexpr std::size_t kModuleNameCount = 8;
// Reserved to end every generated function; makeInstructionSet keeps it out of all forms.
constexpr std::uint8_t kReturnOpcode = 0x5E;

constexpr std::array<std::string_view, 72> kWords = {
    "drive",   "tray",     "disc",      "laser",    "focus",   "servo",    "tracking", "spindle",
    "write",   "read",     "error",     "timeout",  "sled",    "motor",    "power",    "calibrate",
    "buffer",  "underrun", "media",     "layer",    "jump",    "seek",     "loader",   "eject",
    "close",   "open",     "door",      "speed",    "start",   "stop",     "retry",    "failed",
    "ok",      "ready",    "busy",      "sector",   "address", "header",   "sync",     "lost",
    "table",   "flash",    "program",   "erase",    "verify",  "checksum", "boot",     "loader",
    "mode",    "unit",     "attention", "sense",    "command", "invalid",  "field",    "parameter",
    "OPC",     "ROPC",     "test",      "area",     "count",   "full",     "blank",    "finalize",
    "session", "track",    "lead-in",   "lead-out", "gain",    "offset",   "balance",  "tilt"};

class FirmwareGenerator {
 public:
  FirmwareGenerator(std::span<std::uint8_t> image, std::uint64_t seed)
      : out_(image), random_(seed) {
    makeInstructionSet();
    makeIdioms();
  }

  void run() {
    // Firmware is usually followed by erased flash up to the end of the part.
    const std::size_t body = out_.left() - out_.left() / 24;
    vectorTable();
    // body leaves about the last twenty-fourth as trailing padding: for 2,097,152 bytes, left/24
    // is 87,381, so sections start only below 2,009,771. codeSection and textSection finish whole
    // functions or messages, so a section can run past body; the final loop pads whatever remains
    // with FFh.
    while (out_.pos() < body) {
      // Percent shares: code 56, tables 14, text 12, entropy 5, FFh runs 8, zero runs 5.
      const std::uint32_t pick = random_.below(100);
      const std::size_t room = body - out_.pos();
      if (pick < 56) {
        codeSection(room);
      } else if (pick < 70) {
        tableSection(room);
      } else if (pick < 82) {
        textSection(room);
      } else if (pick < 87) {
        entropySection(room);
      } else if (pick < 95) {
        out_.fill(0xFF, std::min<std::size_t>(room, random_.between(32, 12'288)));
      } else {
        out_.fill(0x00, std::min<std::size_t>(room, random_.between(16, 2'048)));
      }
      // Realigns with FFh to 256 bytes one time in five, otherwise to 16, and only while still
      // below body.
      if (out_.pos() < body) out_.align(random_.chance(20) ? 256 : 16, 0xFF);
    }
    while (!out_.full()) out_.put(0xFF);
  }

 private:
  void makeInstructionSet() {
    std::array<std::uint8_t, 256> opcodes{};
    for (std::size_t i = 0; i < opcodes.size(); ++i) opcodes[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = opcodes.size() - 1; i > 0; --i) {
      std::swap(opcodes[i], opcodes[random_.below(static_cast<std::uint32_t>(i + 1))]);
    }
    for (std::size_t i = 0; i < kFormCount; ++i) {
      InstructionForm& form = forms_[i];
      // If the return opcode lands among the first 64 shuffled values, it is replaced by the
      // shuffle's last entry, which no other form uses, so opcodes stay distinct.
      form.opcode = opcodes[i] == kReturnOpcode ? opcodes[255] : opcodes[i];
      // The first eight forms, which skewed() picks most often, take 0 to 2 operands and the rest
      // take 1 to 3; the min below never changes the count.
      form.operandCount = static_cast<std::uint8_t>(random_.below(3) + (i < 8 ? 0 : 1));
      form.operandCount = std::min<std::uint8_t>(form.operandCount, 3);
      for (std::size_t k = 0; k < form.operandCount; ++k) {
        // below(4) covers registers through branch only, so call operands come solely from the
        // last form, set below.
        form.operands[k] = static_cast<Operand>(random_.below(4));
      }
    }
    forms_[kFormCount - 1].operandCount = 1;
    forms_[kFormCount - 1].operands[0] = Operand::call;
    for (std::uint16_t& variable : variables_) {
      // Global variables lie in F000h–FFFFh, above the E000h–EFFFh range that startModule gives
      // module variables, so the two never collide.
      variable = static_cast<std::uint16_t>(0xF000u + random_.below(0x1000));
    }
    for (std::uint16_t& target : callTargets_) {
      target = static_cast<std::uint16_t>(random_.below(0x10000));
    }
  }

  // Firmware starts with its exception vectors: most point at one shared default handler.
  void vectorTable() {
    // Handlers are even addresses from 400h: the shared one lies below 600h, and the others
    // anywhere up to 400h + FFFEh. The 64 entries take 256 big-endian bytes.
    const std::uint32_t defaultHandler = 0x00000400u + random_.below(0x100) * 2;
    for (std::size_t i = 0; i < 64; ++i) {
      out_.put32(random_.chance(70) ? defaultHandler : 0x00000400u + random_.below(0x8000) * 2);
    }
  }

  // Appends one opcode and its operand bytes: one byte each for register, immediate and branch
  // operands, and two big-endian bytes for variable and call operands, so an instruction spans 1
  // to 7 bytes.
  void instruction(Bytes& into) {
    // A call stands out among the forms: real code calls often.
    const InstructionForm& form =
        random_.chance(8) ? forms_[kFormCount - 1] : forms_[random_.skewed(kFormCount)];
    into.push_back(form.opcode);
    for (std::size_t k = 0; k < form.operandCount; ++k) {
      switch (form.operands[k]) {
        case Operand::registers:
          // Two register numbers are packed as nibbles, so 2 and 5 give 25h. skewed(8) returns 0
          // with probability (1 + 1/2 + … + 1/8)/8, about 0.34, but returns 7 with probability
          // only 1/64.
          into.push_back(static_cast<std::uint8_t>(random_.skewed(8) << 4 | random_.skewed(8)));
          break;
        case Operand::immediate:
          into.push_back(static_cast<std::uint8_t>(random_.chance(70) ? random_.skewed(32)
                                                                      : random_.below(256)));
          break;
        case Operand::variable: {
          const std::uint16_t v = random_.chance(50)
                                      ? module_.variables[random_.skewed(kModuleNameCount)]
                                      : variables_[random_.skewed(kVariableCount)];
          into.push_back(static_cast<std::uint8_t>(v >> 8));
          into.push_back(static_cast<std::uint8_t>(v));
          break;
        }
        case Operand::branch:
          // Sixty percent are backward offsets, D8h–FEh, which as two's complement are -40 to -2;
          // the rest jump forward 2 to 60.
          into.push_back(static_cast<std::uint8_t>(
              random_.chance(60) ? 0x100 - random_.between(2, 40) : random_.between(2, 60)));
          break;
        case Operand::call: {
          const std::uint16_t t = random_.chance(50)
                                      ? module_.callTargets[random_.skewed(kModuleNameCount)]
                                      : callTargets_[random_.skewed(kCallTargetCount)];
          into.push_back(static_cast<std::uint8_t>(t >> 8));
          into.push_back(static_cast<std::uint8_t>(t));
          break;
        }
      }
    }
  }

  // module_ is still all zeros here, so operands that idioms and prologues draw from it are 0000h.
  // forms_ must already exist, which is why the constructor calls makeInstructionSet first.
  void makeIdioms() {
    for (Bytes& idiom : idioms_) {
      const std::uint32_t count = random_.between(2, 9);
      for (std::uint32_t i = 0; i < count; ++i) instruction(idiom);
    }
    for (Bytes& prologue : prologues_) {
      const std::uint32_t count = random_.between(2, 6);
      for (std::uint32_t i = 0; i < count; ++i) instruction(prologue);
    }
  }

  // Code comes in modules: the functions of one use its own statics and helpers and share
  // its habits, so a stretch of code repeats itself more than the whole image does.
  void startModule() {
    for (std::uint16_t& variable : module_.variables) {
      variable = static_cast<std::uint16_t>(0xE000u + random_.below(0x1000));
    }
    for (std::uint16_t& target : module_.callTargets) {
      target = static_cast<std::uint16_t>(random_.below(0x10000));
    }
    for (std::uint32_t& idiom : module_.idioms) idiom = random_.skewed(kIdiomCount);
  }

  // The budget is checked only between functions, so the last function may run past end and,
  // within the image, past body.
  void codeSection(std::size_t room) {
    startModule();
    const std::size_t end =
        out_.pos() + std::min<std::size_t>(room, random_.between(1'024, 24'576));
    Bytes function;
    while (out_.pos() < end && !out_.full()) {
      function.clear();
      const Bytes& prologue =
          prologues_[random_.skewed(static_cast<std::uint32_t>(prologues_.size()))];
      function.insert(function.end(), prologue.begin(), prologue.end());
      const std::uint32_t steps = random_.between(6, 90);
      for (std::uint32_t i = 0; i < steps; ++i) {
        // Thirty percent of steps splice in a whole idiom, sixty percent of those from the
        // module's twelve, so repeats cluster within a section.
        if (random_.chance(30)) {
          const Bytes& idiom =
              idioms_[random_.chance(60) ? module_.idioms[random_.skewed(kModuleIdiomCount)]
                                         : random_.skewed(kIdiomCount)];
          function.insert(function.end(), idiom.begin(), idiom.end());
        } else {
          instruction(function);
        }
      }
      // Every function ends in the reserved return opcode, which no form uses as its opcode,
      // though operand bytes may still equal it.
      function.push_back(kReturnOpcode);
      out_.put(function);
      if (random_.chance(40)) out_.align(4, 0xFF);
    }
  }

  void tableSection(std::size_t room) {
    // Tables write only whole entries that fit before end, unlike code and text; any leftover gap
    // is left to run()'s alignment or to the next section.
    const std::size_t end = out_.pos() + std::min<std::size_t>(room, random_.between(256, 8'192));
    switch (random_.below(4)) {
      case 0: {  // pointers into code, ascending
        std::uint32_t address = 0x00010000u + random_.below(0x001E0000u);
        while (out_.pos() + 4 <= end) {
          out_.put32(address);
          address += random_.skewed(768) + 2;
        }
        break;
      }
      case 1: {  // a calibration curve of 16-bit values
        std::uint32_t value = random_.below(0x10000);
        // The slope lies in -32 to 31 and is re-drawn one time in ten. Each step also adds noise
        // of -2 to 2, and put16 keeps only the low 16 bits as the value wraps.
        std::int32_t slope = static_cast<std::int32_t>(random_.below(64)) - 32;
        while (out_.pos() + 2 <= end) {
          out_.put16(value & 0xFFFFu);
          if (random_.chance(10)) slope = static_cast<std::int32_t>(random_.below(64)) - 32;
          value = static_cast<std::uint32_t>(static_cast<std::int32_t>(value) + slope +
                                             static_cast<std::int32_t>(random_.below(5)) - 2);
        }
        break;
      }
      case 2: {  // an array of records that differ in a field or two
        Bytes record(random_.between(6, 16));
        // About half the template's bytes start as zero. Each copy changes one or two bytes in
        // place, so the edits accumulate from record to record.
        for (std::uint8_t& b : record) b = random_.chance(50) ? 0 : random_.byte();
        while (out_.pos() + record.size() <= end) {
          const std::uint32_t changes = random_.between(1, 2);
          for (std::uint32_t i = 0; i < changes; ++i) {
            record[random_.below(static_cast<std::uint32_t>(record.size()))] =
                static_cast<std::uint8_t>(random_.skewed(64));
          }
          out_.put(record);
        }
        break;
      }
      default: {  // a byte lookup table
        std::uint32_t value = random_.below(64);
        while (out_.pos() < end) {
          out_.put(static_cast<std::uint8_t>(value));
          // Steps of 0 to 2 make a non-decreasing run that wraps at 256 through the byte cast.
          value += random_.below(3);
        }
        break;
      }
    }
  }

  void textSection(std::size_t room) {
    const std::size_t end = out_.pos() + std::min<std::size_t>(room, random_.between(256, 6'144));
    while (out_.pos() < end && !out_.full()) {
      const std::uint32_t words = random_.between(1, 6);
      for (std::uint32_t w = 0; w < words; ++w) {
        std::string_view word = kWords[random_.skewed(static_cast<std::uint32_t>(kWords.size()))];
        for (std::size_t i = 0; i < word.size(); ++i) {
          // Only the first letter of a message's first word is upper-cased, and only if it is a
          // lower-case ASCII letter, so "OPC" is kept as it is.
          const char c = (w == 0 && i == 0 && word[i] >= 'a' && word[i] <= 'z')
                             ? static_cast<char>(word[i] - 'a' + 'A')
                             : word[i];
          out_.put(static_cast<std::uint8_t>(c));
        }
        if (w + 1 < words) out_.put(' ');
      }
      if (random_.chance(25)) {
        for (char c : std::string_view(" %02X")) out_.put(static_cast<std::uint8_t>(c));
      }
      // NUL-terminates each message; some messages are then padded with zeros to a four-byte
      // boundary.
      out_.put(0);
      if (random_.chance(30)) out_.align(4, 0);
    }
  }

  void entropySection(std::size_t room) {
    // Writes uniform random bytes, 256 to 6,144 of them, cut to the room left.
    const std::size_t count = std::min<std::size_t>(room, random_.between(256, 6'144));
    for (std::size_t i = 0; i < count; ++i) out_.put(random_.byte());
  }

  Writer out_;
  Random random_;
  std::array<InstructionForm, kFormCount> forms_{};
  std::array<std::uint16_t, kVariableCount> variables_{};
  std::array<std::uint16_t, kCallTargetCount> callTargets_{};
  struct Module {
    std::array<std::uint16_t, kModuleNameCount> variables{};
    std::array<std::uint16_t, kModuleNameCount> callTargets{};
    std::array<std::uint32_t, kModuleIdiomCount> idioms{};
  } module_;
  std::array<Bytes, kIdiomCount> idioms_{};
  std::array<Bytes, 8> prologues_{};
};

}  // namespace

void fillFirmwareImage(std::span<std::uint8_t> image, std::uint64_t seed) {
  // The generator lives only for this call, so each call with the same seed and size starts from
  // the same state.
  FirmwareGenerator(image, seed).run();
}

std::vector<std::uint8_t> firmwareImage(std::size_t size, std::uint64_t seed) {
  // The vector starts zero-filled, but run() overwrites every byte, ending with FFh padding.
  std::vector<std::uint8_t> image(size);
  fillFirmwareImage(image, seed);
  return image;
}

}  // namespace romlift::synth
