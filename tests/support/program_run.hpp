// program_run.hpp - runs a command line through the shell and keeps what it
// printed, for tests of the standin-host program. POSIX only.
//
//   const support::ProgramRun run = support::run_command(program + " --help");
//   EXPECT_EQ(run.status, 0);
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace support {

struct ProgramRun {
    int status = -1;    // the exit status; -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

inline ProgramRun run_command(const std::string& command_line)
{
    ProgramRun result;
    const std::string command = command_line + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace support
