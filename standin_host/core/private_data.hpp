// private_data.hpp - one 64-bit slot per 16-byte key, as every host object has.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host_api.hpp"

namespace standin {

// Objects carry a handful of keys at most (one per add-on), so a flat list
// beats a map; a slot set to 0 is removed.
class PrivateData {
public:
    uint64_t get(const host::PrivateDataKey& key) const
    {
        for (const Slot& slot : slots_)
            if (same_key(slot.key, key))
                return slot.value;
        return 0;
    }

    void set(const host::PrivateDataKey& key, uint64_t value)
    {
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (!same_key(it->key, key))
                continue;
            if (value == 0)
                slots_.erase(it);
            else
                it->value = value;
            return;
        }
        if (value != 0)
            slots_.push_back({key, value});
    }

    size_t size() const { return slots_.size(); }

private:
    struct Slot {
        host::PrivateDataKey key;
        uint64_t value;
    };

    static bool same_key(const host::PrivateDataKey& a, const host::PrivateDataKey& b)
    {
        return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
    }

    std::vector<Slot> slots_;
};

} // namespace standin
