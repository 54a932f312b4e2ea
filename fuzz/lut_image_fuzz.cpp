// Arbitrary bytes as a LUT image file: header probe, then decode. Besides
// memory faults, a decode that disagrees with its header or passes the size
// cap stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_require.hpp"
#include "image_file.hpp"

namespace {

// Large images are legal up to the cap, but decoding one per input would slow
// the search to a crawl; the cap itself is covered by the unit tests.
constexpr int64_t max_fuzzed_pixels = int64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;

    const lut::ImageInfo info = lut::read_image_info(file);
    require(!info.ok || (info.width >= 1 && info.height >= 1 && info.width <= lut::max_image_side &&
                         info.height <= lut::max_image_side && info.channels >= 1 && info.channels <= 4));

    // The probe leaves the stream wherever the header reading stopped; the
    // decode must start at the same image, not at bytes further on.
    if (info.ok && int64_t{info.width} * info.height <= max_fuzzed_pixels && std::fseek(file, 0, SEEK_SET) == 0) {
        const lut::DecodedImage image = lut::decode_rgba(file);
        if (image.pixels) {
            require(image.width == info.width && image.height == info.height);
            // Reading every byte lets the address sanitizer check the buffer's size.
            unsigned sum = 0;
            for (int64_t i = 0; i < int64_t{image.width} * image.height * 4; ++i)
                sum += image.pixels[i];
            volatile unsigned sink = sum;
            static_cast<void>(sink);
        }
    }
    std::fclose(file);
    return 0;
}
