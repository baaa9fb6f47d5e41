/*
 * Declares the record options of the command line and turns their text into the package record's
 * bytes. addRecordOptions binds each option to a RecordOptions field. makeRecord then checks model
 * and version, parses every number through the kNumberFields table into both RecordNumbers and
 * big-endian record bytes, and checks the numbers against the image area. uploadPastImage compares
 * the upload range with an actual image's size.
 */
#include "pack/record_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "pack/text_values.h"
#include "package/model_table.h"

namespace romlift::pack {
namespace {

namespace info = package::info;

// The byte that nothing reads, kept at the value every released package carries.
constexpr std::uint8_t kReserved29 = 0x42;

void putBigEndian(PackageRecord& record, std::size_t offset, std::size_t width,
                  std::uint32_t value) {
  // The most significant byte comes first: 1234h over two bytes at offset o puts 12h at o and 34h
  // at o+1.
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + width - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool isPrintable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Each row is one numeric option: where its text lies in RecordOptions, where its parsed value
// goes in RecordNumbers, the largest value its width allows, and its place in the record.
struct NumberField {
  const char* option;
  std::string RecordOptions::*text;
  std::uint32_t RecordNumbers::*value;
  std::uint32_t max;
  std::size_t offset;
  std::size_t width;
};

constexpr NumberField kNumberFields[] = {
    {"--flash-options", &RecordOptions::flashOptions, &RecordNumbers::flashOptions, 0xFF,
     info::flashOptions, 1},
    {"--upload-start", &RecordOptions::uploadStart, &RecordNumbers::uploadStart, 0xFFFF,
     info::uploadStart, 2},
    {"--upload-length", &RecordOptions::uploadLength, &RecordNumbers::uploadLength, 0xFFFFFFFF,
     info::uploadLength, 4},
    {"--block-size", &RecordOptions::blockSize, &RecordNumbers::blockSize, 0xFFFF,
     info::uploadBlockSize, 2},
    {"--id-offset", &RecordOptions::idOffset, &RecordNumbers::idOffset, 0xFFFFFFFF,
     info::idBlockOffset, 4},
    {"--timeout", &RecordOptions::timeout, &RecordNumbers::timeout, 0xFFFF, info::commandTimeout,
     2},
    {"--unattended", &RecordOptions::unattended, &RecordNumbers::unattended, 0xFF,
     info::unattendedDefault, 1},
    {"--exit-log", &RecordOptions::exitLog, &RecordNumbers::exitLog, 0xFF, info::exitLogDefault, 1},
};

}  // namespace

void addRecordOptions(CLI::App& command, RecordOptions& options) {
  command.add_option("--model", options.model, "target drive model, at most 7 characters")
      ->type_name("M")
      ->required();
  command.add_option("--version", options.version, "firmware version, 4 characters (e.g. 1.02)")
      ->type_name("V")
      ->required();
  // The numeric options show their current field values as defaults; model and version have no
  // default and must be given.
  command.add_option("--flash-options", options.flashOptions, "option byte of the programming")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--upload-start", options.uploadStart, "image offset the upload starts at")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--upload-length", options.uploadLength, "number of image bytes uploaded")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--block-size", options.blockSize, "bytes per upload block")
      ->type_name("N")
      ->capture_default_str();
  command
      .add_option("--id-offset", options.idOffset,
                  "offset of the 1,024 bytes whose last six hold the identification block")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--timeout", options.timeout, "command time-out in seconds")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--unattended", options.unattended, "unattended default")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--exit-log", options.exitLog, "exit-log default (non-zero writes the log)")
      ->type_name("N")
      ->capture_default_str();
}

Result<Record> makeRecord(const RecordOptions& options) {
  // A model must leave at least one byte of its field free after it. Since the record starts all
  // zero, that byte stays NUL.
  if (options.model.empty() || options.model.size() >= info::modelNameSize ||
      !isPrintable(options.model)) {
    return Error{"--model \"" + options.model + "\": expected 1 to 7 printable characters"};
  }
  // The program compares the model as whole text: a package for a model outside its table is
  // refused by every copy ("Not support this Model!").
  const auto models = package::knownModels();
  // The comparison is exact, case included, against whole entries of the table.
  if (std::find(models.begin(), models.end(), options.model) == models.end()) {
    std::string known;
    for (const std::string_view model : models) {
      known += known.empty() ? "" : ", ";
      known += model;
    }
    return Error{"--model \"" + options.model +
                 "\": not a model the program knows; the known ones, in this exact case: " + known};
  }
  // The version must be exactly one byte shorter than its field.
  if (options.version.size() != info::firmwareVersionSize - 1 || !isPrintable(options.version)) {
    return Error{"--version \"" + options.version +
                 "\": expected 4 printable characters, e.g. 1.02"};
  }

  PackageRecord record{};
  RecordNumbers numbers;
  for (const auto& field : kNumberFields) {
    const std::string& text = options.*field.text;
    // The first number that fails to parse or exceeds its row's maximum ends the call with that
    // option's message. Bytes already put into the local record are discarded with it.
    const auto value = parseNumber(text, field.max);
    if (!value) {
      return Error{std::string{field.option} + " \"" + text + "\": expected a number from 0 to " +
                   std::to_string(field.max) + " (decimal or 0x-hex)"};
    }
    numbers.*field.value = *value;
    putBigEndian(record, field.offset, field.width, *value);
  }

  // These checks need all the numbers, so they come after the loop.
  if (numbers.blockSize == 0) return Error{"--block-size: an upload block cannot be empty"};
  // The sum is taken in 64 bits: an upload start of FFFFh plus a length of FFFFFFFFh would wrap a
  // 32-bit sum to FFFEh and pass.
  if (std::uint64_t{numbers.uploadStart} + numbers.uploadLength > package::kImageAreaSize) {
    return Error{
        "--upload-start and --upload-length: the upload would reach past the image "
        "area of " +
        std::to_string(package::kImageAreaSize) + " bytes"};
  }
  // The identification triple lies kIdBlockDelta bytes past the id offset and must end inside the
  // area.
  if (std::uint64_t{numbers.idOffset} + package::kIdBlockDelta + package::kTripleSize >
      package::kImageAreaSize) {
    return Error{"--id-offset: the identification block would lie past the image area"};
  }

  for (std::size_t i = 0; i < options.model.size(); ++i) {
    record[info::modelName + i] = static_cast<std::uint8_t>(options.model[i]);
  }
  for (std::size_t i = 0; i < options.version.size(); ++i) {
    record[info::firmwareVersion + i] = static_cast<std::uint8_t>(options.version[i]);
  }
  record[info::reserved29] = kReserved29;
  return Record{record, numbers};
}

std::optional<std::string> uploadPastImage(const RecordNumbers& numbers, const std::string& image,
                                           std::size_t size) {
  // For example, a 10000h-byte image with start 100h and length 10000h ends at 10100h, past the
  // image, so the message proposes 10000h - 100h = FF00h as the length. A start at or past the
  // image's end proposes 0.
  const std::uint64_t uploadEnd = std::uint64_t{numbers.uploadStart} + numbers.uploadLength;
  if (uploadEnd <= size) return std::nullopt;
  const std::uint64_t fitting = size > numbers.uploadStart ? size - numbers.uploadStart : 0;
  return image + ": " + std::to_string(size) +
         " bytes, shorter than --upload-start + --upload-length (" + std::to_string(uploadEnd) +
         "); set --upload-length to the image's length from --upload-start (" +
         hexNumber(static_cast<std::uint32_t>(fitting), 6) + ")";
}

}  // namespace romlift::pack
