// A scriptable host for the registration tests: a shared library that exports
// the host functions (minus those a build variant withholds) and records every
// call made to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_api.hpp"
#include "imgui_table.hpp"

struct FakeHostCall {
    std::string what;   // "register_addon", "register_event", "log", ...
    std::string detail; // version, event id, overlay title, log text
    host::ModuleHandle module = nullptr;
    void* handler = nullptr;
};

struct FakeHostControl {
    bool accept_addon = true;
    bool offer_imgui_table = true;
    std::vector<FakeHostCall> calls;
};

// Exported by every variant under this name.
using FakeHostControlFn = FakeHostControl* (*)();
inline constexpr const char* fake_host_control_export = "fake_host_control";
