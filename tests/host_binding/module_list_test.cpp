// The walk over the enumerated module list, with a made-up process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "addon_binding.hpp"

const addon::AddonRegistration addon::addon_registration{};

namespace {

// Module "handles" are small integers; the host is whichever one the lookup
// says exports both functions, and module 7 exports only one of them.
uintptr_t host_index = 0;

void* fake_lookup(host::ModuleHandle module, const char* name)
{
    const auto index = reinterpret_cast<uintptr_t>(module);
    if (index == host_index)
        return module;
    if (index == 7 && std::strcmp(name, host::register_addon_export) == 0)
        return module;
    return nullptr;
}

std::vector<host::ModuleHandle> modules(size_t count)
{
    std::vector<host::ModuleHandle> list(count);
    for (size_t i = 0; i < count; ++i)
        list[i] = reinterpret_cast<host::ModuleHandle>(i + 1);
    return list;
}

TEST(ModuleList, OnlyTheEntriesThatFitIn8192BytesAreSearched)
{
    const size_t fit = addon::module_list_bytes / sizeof(host::ModuleHandle);
    const auto list = modules(fit + 10);
    const size_t reported = list.size() * sizeof(host::ModuleHandle);

    host_index = fit; // the last entry that fits
    EXPECT_EQ(addon::first_module_with_registration(list.data(), reported, fake_lookup), list[fit - 1]);
    host_index = fit + 1; // the first that does not
    EXPECT_EQ(addon::first_module_with_registration(list.data(), reported, fake_lookup), nullptr);
}

TEST(ModuleList, FirstQualifyingModuleWinsAndHalfHostsArePassedOver)
{
    const auto list = modules(20);
    host_index = 12;
    EXPECT_EQ(addon::first_module_with_registration(list.data(), list.size() * sizeof(void*), fake_lookup),
              list[11]);
    // Reported fewer bytes than the list holds: the host beyond them is not seen.
    EXPECT_EQ(addon::first_module_with_registration(list.data(), 11 * sizeof(void*), fake_lookup), nullptr);
}

} // namespace
