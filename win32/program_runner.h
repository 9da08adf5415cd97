#pragma once

// Starts a program directly (no shell), waits for it and collects what it printed. Blocks the
// calling thread: callers on a UI thread run it on a worker.

#include <string>
#include <vector>

namespace mosswick::win32 {

struct ProgramResult
{
    bool started = false;
    unsigned long exitCode = 0;
    std::string standardOutput; // raw bytes as the program wrote them
    std::string standardError;
    std::string error; // why the program could not be started
};

// The program is a full path, or a name looked up in the folders of PATH (".exe" added when the
// name has no extension); the current folder is not searched. Every argument reaches the program
// unchanged (quoted by the Windows rules); the environment is inherited, standard input is empty.
ProgramResult runProgram(const std::string &program, const std::vector<std::string> &arguments);

// The full path that runProgram would start; empty when the program is not found.
std::string resolveProgram(const std::string &program);

struct WmicAnswer
{
    std::string value; // "Unknown" when wmic could not be run
    std::string error; // why not; the caller writes its own console line
};

// Runs wmic with the arguments (class, "get", property) and reads the value line of its answer.
WmicAnswer readWmicValue(const std::vector<std::string> &arguments);

// The value line of wmic's answer: the output split at "\n", the second piece trimmed of white
// space; "Unknown" when there are fewer than two pieces.
std::string wmicValueFromOutput(const std::string &output);

} // namespace mosswick::win32
