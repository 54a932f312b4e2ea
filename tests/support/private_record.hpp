// private_record.hpp - an add-on's record on a host object, as its handlers
// fetch it: the object's private data under the add-on's key holds the
// record's address.
//
//   auto* state = support::private_record<lut::LutRuntimeState>(*runtime, lut::lut_state_key);
#pragma once

#include <cstdint>

#include "host_api.hpp"

namespace support {

// Null when the object holds nothing under the key.
template <typename Record>
Record* private_record(host::ApiObject& object, const host::PrivateDataKey& key)
{
    uint64_t address = 0;
    object.get_private_data(key, &address);
    return reinterpret_cast<Record*>(static_cast<uintptr_t>(address));
}

} // namespace support
