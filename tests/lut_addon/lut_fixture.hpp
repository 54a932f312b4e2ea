// lut_fixture.hpp - the LUT add-on in a fresh stand-in host, working in an
// empty temporary folder that holds an empty LUTs/ folder, with one effect
// runtime (event 9) and no effects yet.
#pragma once

#include <filesystem>

#include "addon_fixture.hpp"
#include "test_files.hpp"

namespace lut_test {

class LutFixture : public support::AddonFixture {
protected:
    TempFolder root;
    CurrentDirectory in_root{root.path()};
    std::filesystem::path luts = root.path() / "LUTs";
    standin::EffectRuntime* runtime = nullptr;

    void SetUp() override
    {
        std::filesystem::create_directory(luts);
        load(LUT_ADDON);
        if (!HasFatalFailure())
            runtime = &host.create_effect_runtime(*device);
    }
};

} // namespace lut_test
