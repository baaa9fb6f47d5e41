// The subcommands of romlift-pack. Each adds itself to the command line; when it is the one
// given, it runs after parsing and leaves its exit status behind.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace romlift::pack {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints "romlift-pack: <message>" on standard error and returns kExitFailure.
int fail(const std::string& message);

void addInfoCommand(CLI::App& app, int& status);
void addBuildCommand(CLI::App& app, int& status);
void addCompressCommand(CLI::App& app, int& status);
void addExpandCommand(CLI::App& app, int& status);
void addEmbedCommand(CLI::App& app, int& status);
void addExtractCommand(CLI::App& app, int& status);
void addSynthCommand(CLI::App& app, int& status);

}  // namespace romlift::pack
