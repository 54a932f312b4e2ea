// recording_host.hpp - the test executable as a host that records every call.
//
// The executable itself exports the host functions (recording_host.cpp), so
// an add-on loaded into it must find the host the way it finds a real one:
// by walking the process's modules, where the executable comes first.
//
//   recording_host().calls.clear();
//   HMODULE addon = LoadLibraryW(L"...\\zovodov.addon64");
//   recorded_calls();   // {"register_addon 8", "get_imgui_table 18971", ...}
#pragma once

#include <string>
#include <vector>

#include "host_api.hpp"

struct RecordedCall {
    std::string text;            // "register_event 9", "register_overlay <null>", ...
    host::ModuleHandle module;   // the add-on named by the call, or null
    void* handler;               // the event handler or overlay callback, or null
};

struct RecordingHost {
    bool accept_addon = true;
    bool offer_imgui_table = true;
    std::vector<RecordedCall> calls;
};

RecordingHost& recording_host();

// The texts of the calls so far, in order.
std::vector<std::string> recorded_calls();
