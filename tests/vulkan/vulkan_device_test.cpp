/*
 * Checks open_vulkan_device: with default options it returns a device that has a queue, a name and
 * an API version of 1.3 or later. When the loader library or every driver is missing, it returns
 * no device and a single-line error instead.
 */
#include "vulkan_device.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace standin::vulkan {
namespace {

TEST(VulkanDevice, OpensADeviceWithAGraphicsQueue)
{
    // Empty braces value-initialise the options, so the default loader is used and validation is
    // not requested.
    const DeviceResult opened = open_vulkan_device({});
    ASSERT_TRUE(opened.device) << opened.error;
    EXPECT_EQ(opened.error, "");
    EXPECT_NE(opened.device->queue, VK_NULL_HANDLE);
    EXPECT_FALSE(opened.device->name.empty());
    EXPECT_GE(opened.device->properties.apiVersion, VK_API_VERSION_1_3);
    EXPECT_FALSE(opened.device->validation); // not asked for
}

// Sets an environment variable for one scope, as the loader reads it when an
// instance is made.
class ScopedEnvironment {
public:
    // The old value is copied before setenv overwrites it, so the destructor can put it back; an
    // unset variable leaves old_ empty.
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a pointer, so the name passed in must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(VulkanDevice, NoLoaderIsOneLineNotACrash)
{
    const DeviceResult opened = open_vulkan_device({.loader = "libvulkan-absent.so.1"});
    EXPECT_FALSE(opened.device);
    EXPECT_EQ(opened.error, "Vulkan: no loader (libvulkan-absent.so.1 not found)");
}

TEST(VulkanDevice, NoDriverIsOneLineNotACrash)
{
    // Both variables are set, the current one and the older one, so the loader finds no driver by
    // either name.
    const ScopedEnvironment no_drivers{"VK_DRIVER_FILES", "/nonexistent/driver.json"};
    const ScopedEnvironment no_icds{"VK_ICD_FILENAMES", "/nonexistent/driver.json"};
    const DeviceResult opened = open_vulkan_device({});
    EXPECT_FALSE(opened.device);
    EXPECT_TRUE(opened.error.starts_with("Vulkan: ")) << opened.error;
    EXPECT_EQ(opened.error.find('\n'), std::string::npos) << opened.error;
}

} // namespace
} // namespace standin::vulkan
