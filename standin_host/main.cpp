#include <iostream>
#include <string_view>
#include <vector>

#include "program.hpp"

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const standin::ParsedArguments parsed = standin::parse_arguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "standin-host: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        std::cout << standin::usage_text();
        return 0;
    }
    return standin::run_program(parsed.options, std::cout, std::cerr);
}
