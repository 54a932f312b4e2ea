// Arbitrary bytes as catalogue lines and as a whole catalogue file. Besides
// memory faults, a record that breaks what the reader promises stops the run.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "catalogue.hpp"
#include "fuzz_require.hpp"

namespace {

bool is_blank(std::string_view text)
{
    return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const lut::CatalogueRecord record = lut::parse_catalogue_line(bytes);
    require(record.file_name.find(',') == std::string::npos);
    require(record.valid || record.labels.empty());
    for (const std::string& label : record.labels) {
        require(!is_blank(label));
        require(label.front() != ' ' && label.back() != ' ');
        require(label.find('\n') == std::string::npos);
    }

    std::istringstream file{std::string(bytes)};
    lut::Catalogue catalogue;
    lut::read_catalogue(file, catalogue);
    for (const auto& [name, kept] : catalogue)
        require(kept.valid && kept.file_name == name);
    return 0;
}
