// addon_fixture.hpp - an add-on in a fresh stand-in host.
//
//   class LutAddon : public support::AddonFixture {
//       void SetUp() override { load(LUT_ADDON); runtime = &host.create_effect_runtime(*device); }
//   };
//
// load attaches the add-on and makes a device (event 0); a failure ends the
// test. At tear-down the host shuts down (every runtime and device destroyed,
// the add-on detached) and each validation message it recorded on the way
// fails the test. A fixture with more to release first (a screen, say)
// overrides before_shut_down.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "standin_host.hpp"
#include "validation.hpp"

namespace support {

class AddonFixture : public testing::Test {
protected:
    standin::Host host;
    const standin::Addon* addon = nullptr;
    standin::Device* device = nullptr;

    void load(const std::filesystem::path& library)
    {
        const standin::AddonLoadResult loaded = host.load_addon(library);
        ASSERT_NE(loaded.addon, nullptr) << loaded.error;
        addon = loaded.addon;
        device = &host.create_device();
    }

    virtual void before_shut_down() {}

    void TearDown() override
    {
        before_shut_down();
        host.shut_down();
        EXPECT_EQ(validation_log(host), "");
    }
};

} // namespace support
