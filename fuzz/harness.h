// What the fuzz harnesses share: the fatal guard, a private working folder, the engine put back after each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The entry points libFuzzer and the replay driver call.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace fuzz {

// Installs the box backend that hands a fatal error back to run_guarded and
// makes a fresh temporary folder the current one (removed at exit), since the
// engine works in the current folder. Call once. Folders and files named to
// libFuzzer must therefore be absolute paths (scripts/fuzz.sh gives them so).
void start(const char *name);

// Runs `body`. A fatal error of the library (the "System" box of SYSERR) is
// a normal end of an input: control comes back here and false is returned.
// The frames between are left by longjmp, so what they held is not freed,
// as the library leaves it to the system after a fatal error.
bool run_guarded(const std::function<void()> &body);

// After an input: closes every work area (a half-opened one too) and puts
// back the engine's switches. After an input that ended normally, a
// descriptor left open is a fault of the library and aborts the process;
// after a fatal one, the leftovers are closed.
void finish_input(bool ended_normally);

// Writes `size` bytes to `path` in the working folder, replacing it.
void write_file(const std::string &path, const void *bytes, std::size_t size);

// Ends the process with a message when a property of the library fails.
[[noreturn]] void fail(const std::string &what);

}  // namespace fuzz
