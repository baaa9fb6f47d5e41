/*
 * Holds the fixed table of known models and answers every model question by an exact,
 * case-sensitive lookup in it. An unlisted model gets default rules: family none and every flag
 * false. Rules are composed from small constexpr helpers that each set one flag on top of a
 * family's rules. modelNamedIn instead searches a product text for each listed name, in table
 * order.
 */
#include "package/model_table.h"

#include <algorithm>
#include <array>

namespace romlift::package {

namespace {

struct ModelRow {
  std::string_view model;
  ModelRules rules;
};

constexpr ModelRules familyRules(Family family) {
  // Fields in declaration order: the family, threeDigitVersion set for D and E only, then
  // safeModeMarker, bootStep and refusesLowerIdValues all false.
  return ModelRules{family, family == Family::D || family == Family::E, false, false, false};
}

// Keeps family none, so these models take part in no family rule; only their boot marker differs
// from the defaults.
constexpr ModelRules safeModeMarkerRules() {
  ModelRules rules;
  rules.safeModeMarker = true;
  return rules;
}

constexpr ModelRules withBootStep(ModelRules rules) {
  rules.bootStep = true;
  return rules;
}

constexpr ModelRules refusingLowerIdValues(ModelRules rules) {
  rules.refusesLowerIdValues = true;
  return rules;
}

constexpr std::array kModels = {
    ModelRow{"ZJX-962", familyRules(Family::A)},
    ModelRow{"VJX-963", familyRules(Family::A)},
    ModelRow{"VJQ-963", familyRules(Family::A)},
    ModelRow{"ZJX-966", familyRules(Family::A)},
    ModelRow{"YJX-96C", familyRules(Family::A)},
    ModelRow{"ZJX-960", familyRules(Family::B)},
    ModelRow{"VJX-965", familyRules(Family::B)},
    ModelRow{"FJX-963", familyRules(Family::B)},
    ModelRow{"GJX-963", familyRules(Family::B)},
    ModelRow{"ZJX-96C", familyRules(Family::C)},
    ModelRow{"JJX-573", refusingLowerIdValues(familyRules(Family::D))},
    ModelRow{"JJX-575", familyRules(Family::D)},
    ModelRow{"JJQ-363", withBootStep(familyRules(Family::E))},
    ModelRow{"JJQ-365", familyRules(Family::E)},
    ModelRow{"YJQ-963", familyRules(Family::E)},
    // Outside every family: only their boot mode is recognised.
    ModelRow{"ZJX-963", safeModeMarkerRules()},
    ModelRow{"ZJX-965", safeModeMarkerRules()},
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

unsigned digit(char c) {
  return static_cast<unsigned>(c - '0');
}

}  // namespace

ModelRules rulesOf(std::string_view model) {
  const auto row = std::find_if(kModels.begin(), kModels.end(),
                                [model](const ModelRow& r) { return r.model == model; });
  return row == kModels.end() ? ModelRules{} : row->rules;
}

std::optional<std::string_view> modelNamedIn(std::string_view product) {
  for (const ModelRow& row : kModels) {
    // The first row in table order whose name occurs anywhere in the product text is returned.
    if (product.find(row.model) != std::string_view::npos) return row.model;
  }
  return std::nullopt;
}

Family familyOf(std::string_view model) {
  return rulesOf(model).family;
}

std::vector<std::string_view> knownModels() {
  std::vector<std::string_view> names;
  for (const ModelRow& row : kModels) names.push_back(row.model);
  return names;
}

bool sendsImageAreaAsItStands(Family family) {
  return family == Family::C || family == Family::D || family == Family::E;
}

bool inThreeDigitVersionGroup(std::string_view model) {
  return rulesOf(model).threeDigitVersion;
}

bool isSafeModeMarkerModel(std::string_view model) {
  return rulesOf(model).safeModeMarker;
}

std::optional<std::uint16_t> versionNumber(bool threeDigit, char c0, char c2, char c3) {
  // c0 is checked only when it counts; a non-digit c2 or c3 always gives none.
  if (!isDigit(c2) || !isDigit(c3) || (threeDigit && !isDigit(c0))) return std::nullopt;
  // Digits map to 0-9, so the largest three-digit result is 999, well inside 16 bits.
  const unsigned tensAndUnits = digit(c2) * 10u + digit(c3);
  return static_cast<std::uint16_t>(threeDigit ? digit(c0) * 100u + tensAndUnits : tensAndUnits);
}

}  // namespace romlift::package
