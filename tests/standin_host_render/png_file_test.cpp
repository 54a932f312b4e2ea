/*
 * Checks the PNG code from outside. Pixels of a generated gradient must come back unchanged
 * through encode_png/decode_png and through write_png/read_png. Malformed byte strings must yield
 * no image and an error containing "not a readable PNG", and file-level failures must name the
 * path. Each test gets a temporary folder named after the test: SetUp empties and recreates it and
 * TearDown removes it, so file tests never meet files left by earlier runs.
 */
#include "png_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using standin::Image;

// A fresh folder per test, removed afterwards.
class PngFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("standin_png_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing first clears a folder left behind by a run that stopped before TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

Image gradient(int width, int height)
{
    Image image = standin::make_image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return image;
}

// A PNG signature and header chunk announcing the given size; nothing after.
std::vector<uint8_t> png_header(uint32_t width, uint32_t height)
{
    // Signature, then the IHDR length field (13) and chunk type; width and height are appended
    // big-endian below.
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    // Bit depth 8, colour type 6, then compression, filter and interlace, and four zero bytes in
    // the CRC position; no further chunks follow.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

TEST_F(PngFile, PixelsSurviveMemoryAndFileRoundTrips)
{
    const Image original = gradient(37, 11);

    std::string error;
    const std::optional<Image> decoded = standin::decode_png(standin::encode_png(original), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 37);
    EXPECT_EQ(decoded->height, 11);
    EXPECT_EQ(decoded->pixels, original.pixels);

    const std::filesystem::path file = dir / "picture.png";
    ASSERT_TRUE(standin::write_png(original, file, error)) << error;
    const std::optional<Image> read = standin::read_png(file, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->pixels, original.pixels);
}

TEST_F(PngFile, UnreadableInputIsReportedNotDecoded)
{
    const std::vector<uint8_t> valid = standin::encode_png(gradient(8, 8));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated", std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2))},
        {"too wide", png_header(standin::max_png_dimension + 1, 1)},
        {"no pixels", png_header(0, 5)},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(standin::decode_png(c.bytes, error)) << c.name;
        EXPECT_NE(error.find("not a readable PNG"), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(PngFile, FileErrorsNameTheFile)
{
    std::ofstream(dir / "fake.png") << "not a picture";
    std::string error;

    EXPECT_FALSE(standin::read_png(dir / "missing.png", error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.png").string());

    EXPECT_FALSE(standin::read_png(dir / "fake.png", error));
    // rfind(..., 0) == 0 checks that the message starts with "<path>: not a readable PNG", leaving
    // room for detail after it.
    EXPECT_EQ(error.rfind((dir / "fake.png").string() + ": not a readable PNG", 0), 0u) << error;

    EXPECT_FALSE(standin::write_png(gradient(2, 2), dir / "no_such_folder" / "out.png", error));
    EXPECT_EQ(error, "cannot write " + (dir / "no_such_folder" / "out.png").string());

    // A default Image has no pixels; the write must fail without creating the file.
    EXPECT_FALSE(standin::write_png(Image{}, dir / "empty.png", error));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

} // namespace
