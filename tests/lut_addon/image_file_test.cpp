// Decoding LUT images, and refusing images that are too large or cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "image_file.hpp"
#include "test_files.hpp"

namespace {

// Deleter that lets each File close its FILE when it leaves scope, including when an ASSERT
// returns early.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Each test works in its own temporary folder; files are written with save or with the lut_test
// writers and read back by name.
class ImageFiles : public testing::Test {
protected:
    lut_test::TempFolder folder;

    // A missing file gives a null File, and that nullptr then reaches read_image_info or
    // decode_rgba unchanged.
    File open(const std::string& name) const { return File(std::fopen((folder.path() / name).string().c_str(), "rb")); }
    // Returns the name, so a file can be written and named inside a single expression or
    // initializer list.
    std::string save(const std::string& name, const std::string& bytes) const
    {
        lut_test::write_bytes(folder.path() / name, bytes);
        return name;
    }
    // The temporary File is destroyed at the end of the full expression, so the FILE is closed
    // only after the library call has returned.
    lut::ImageInfo info_of(const std::string& name) const { return lut::read_image_info(open(name).get()); }
    lut::DecodedImage decode(const std::string& name) const { return lut::decode_rgba(open(name).get()); }
};

TEST_F(ImageFiles, DecodesToRgbaWithGreyReplicatedAndOpaqueAlpha)
{
    struct Case {
        int channels;
        int red, green, blue, alpha; // source channel per output channel, -1 for 255
    };
    // Each row reads as output R, G, B, A taken from these source channels: one channel is grey
    // copied into RGB with alpha 255, two channels are grey plus alpha, three are RGB with alpha
    // 255, and four are RGBA.
    for (const Case& c : {Case{1, 0, 0, 0, -1}, Case{2, 0, 0, 0, 1}, Case{3, 0, 1, 2, -1}, Case{4, 0, 1, 2, 3}}) {
        const std::string name = "image" + std::to_string(c.channels) + ".png";
        lut_test::write_png(folder.path() / name, 40, 3, c.channels);
        const lut::DecodedImage image = decode(name);
        ASSERT_TRUE(image.pixels) << name;
        ASSERT_EQ(image.width, 40);
        ASSERT_EQ(image.height, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 40; ++x) {
                const unsigned char* p = &image.pixels[(y * 40 + x) * 4];
                const int sources[4] = {c.red, c.green, c.blue, c.alpha};
                for (int k = 0; k < 4; ++k) {
                    // lut_test::pattern gives the value the writer put into each source channel at
                    // that pixel.
                    const int expected = sources[k] < 0 ? 255 : lut_test::pattern(x, y, sources[k]);
                    ASSERT_EQ(p[k], expected) << name << " pixel " << x << "," << y << " channel " << k;
                }
            }
        }
    }
}

TEST_F(ImageFiles, SixteenBitPnmPassesTheProbeButNeverDecodes)
{
    // Found by fuzzing: the decoder read past its buffer converting these.
    const std::string grey16 = "P5 555 5 5555\n" + std::string(555 * 5 * 2, '\x40');
    // A maxval above 255 marks 16-bit samples, 2 bytes each, so 4 x 2 RGB pixels take 48 bytes;
    // like grey16, the file is named .png but holds PNM, so the content decides the format.
    const std::string rgb16 = "P6\n4 2\n65535\n" + std::string(4 * 2 * 6, '\x7f');
    for (const std::string& name : {save("grey16.png", grey16), save("rgb16.png", rgb16)}) {
        // The header probe accepts both files, and only the decode refuses them.
        EXPECT_TRUE(info_of(name).ok) << name;
        EXPECT_FALSE(decode(name).pixels) << name;
    }

    // 8-bit PNM still decodes like any other format.
    const lut::DecodedImage grey8 = decode(save("grey8.png", "P5 3 1 255\n\x10\x80\xff"));
    ASSERT_TRUE(grey8.pixels);
    ASSERT_EQ(grey8.width, 3);
    const unsigned char expected[12] = {0x10, 0x10, 0x10, 255, 0x80, 0x80, 0x80, 255, 0xff, 0xff, 0xff, 255};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(grey8.pixels[i], expected[i]) << "byte " << i;
}

TEST_F(ImageFiles, HeadersBeyondTheSizeCapAreRefused)
{
    struct Case {
        uint32_t width, height;
        bool readable;
    };
    // From these rows, each side may be at most 16384 and the area at most 16384 * 4096 =
    // 67,108,864 pixels: 16384 x 4097 goes 16384 pixels over and is refused. 0x7FFFFFFF is the
    // largest positive 32-bit signed value.
    for (const Case& c : {Case{1024, 32, true}, Case{16384, 4096, true}, Case{4096, 16384, true},
                          Case{16384, 4097, false}, Case{16385, 1, false}, Case{1, 16385, false},
                          Case{16384, 16384, false}, Case{100000, 100000, false}, Case{0x7FFFFFFF, 1, false}}) {
        const std::string name = save("header.png", lut_test::png_header(c.width, c.height));
        const lut::ImageInfo info = info_of(name);
        EXPECT_EQ(info.ok, c.readable) << c.width << " x " << c.height;
        if (c.readable) {
            EXPECT_EQ(info.width, static_cast<int32_t>(c.width));
            EXPECT_EQ(info.height, static_cast<int32_t>(c.height));
            // Every accepted header here reports 4 channels.
            EXPECT_EQ(info.channels, 4);
        }
        // A header without pixel data never decodes, whatever it claims.
        EXPECT_FALSE(decode(name).pixels) << c.width << " x " << c.height;
    }
}

TEST_F(ImageFiles, DecoderBuffersFollowTheHeaderNotClaimsInsideTheFile)
{
    // Found by fuzzing: a 1024 x 32 PNG whose data chunk claims 2 GiB made
    // the decoder reserve them before finding out the bytes are not there.
    const std::string claim = lut_test::png_header(1024, 32) +
                              lut_test::png_chunk(0x7FFFFFFF, "IDAT", std::string(64, '\x55'));
    EXPECT_TRUE(info_of(save("claim.png", claim)).ok);
    EXPECT_FALSE(decode("claim.png").pixels);

    // The hungriest format still decodes: an HDR image's floats take 16
    // bytes a pixel, here more than the fixed allowance for small tables.
    lut_test::write_hdr(folder.path() / "bright.hdr", 1200, 1000, 1.0f);
    const lut::DecodedImage bright = decode("bright.hdr");
    ASSERT_TRUE(bright.pixels);
    EXPECT_EQ(bright.width, 1200);
    EXPECT_EQ(bright.height, 1000);
    // Checks the first pixel and the last one, whose offset is 1200 * 1000 * 4 - 4; the value 1.0
    // becomes 255 in every byte, alpha included.
    for (const size_t i : {size_t{0}, size_t{1200} * 1000 * 4 - 4})
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(bright.pixels[i + k], 255) << "byte " << i + k;
}

TEST_F(ImageFiles, TruncatedAndCorruptFilesFailToDecode)
{
    lut_test::write_png(folder.path() / "whole.png", 256, 16, 3);
    lut_test::write_bmp(folder.path() / "whole.bmp", 256, 16);
    const std::string png = lut_test::read_bytes(folder.path() / "whole.png");
    const std::string bmp = lut_test::read_bytes(folder.path() / "whole.bmp");
    ASSERT_TRUE(decode("whole.png").pixels);
    ASSERT_TRUE(decode("whole.bmp").pixels);

    // Inverts every seventh byte from offset 60 onward and leaves the first 60 bytes as written.
    std::string flipped = png;
    for (size_t i = 60; i < flipped.size(); i += 7)
        flipped[i] = static_cast<char>(~flipped[i]);

    // Halved files, a BMP one byte short, the flipped PNG, a header-only BMP, plain text and an
    // empty file must all fail to decode.
    for (const std::string& name :
         {save("half.png", png.substr(0, png.size() / 2)), save("half.bmp", bmp.substr(0, bmp.size() / 2)),
          save("one_byte_short.bmp", bmp.substr(0, bmp.size() - 1)), save("flipped.png", flipped),
          // A 60-byte file claiming 4096 x 4096 pixels.
          save("bomb.bmp", lut_test::bmp_header(4096, 4096) + std::string(6, '\0')),
          save("text.png", "plain text, not pixels"), save("empty.png", "")})
        EXPECT_FALSE(decode(name).pixels) << name;

    // Text and empty files already fail the probe, and a null FILE fails both the probe and the
    // decode.
    EXPECT_FALSE(info_of("text.png").ok);
    EXPECT_FALSE(info_of("empty.png").ok);
    EXPECT_FALSE(lut::read_image_info(nullptr).ok);
    EXPECT_FALSE(lut::decode_rgba(nullptr).pixels);
}

} // namespace
