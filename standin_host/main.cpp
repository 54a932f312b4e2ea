/*
 * Strips the program name, reports parse errors with exit status 2, prints the usage text for
 * help, and otherwise runs the program.
 */
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "program.hpp"

namespace {

bool errors_go_to_a_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // With argc 0 both ends are argv, so the list is empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    standin::ParsedArguments parsed = standin::parse_arguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "standin-host: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        std::cout << standin::usage_text();
        return 0;
    }
    // Progress output is enabled only when stderr is a terminal.
    parsed.options.progress = errors_go_to_a_terminal();
    return standin::run_program(parsed.options, std::cout, std::cerr);
}
