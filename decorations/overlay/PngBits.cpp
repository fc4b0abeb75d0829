#include "PngBits.h"

#include "base/TextConvert.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <png.h>
#include <vector>

namespace faceoverlay {

namespace {

// Everything that must survive a longjmp out of libpng lives here, made
// before setjmp and never replaced after it.
struct ReadState
{
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;

    ~ReadState()
    {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

void OnPngError(png_structp png, png_const_charp /*message*/)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// False when libpng gave up; the state then holds no picture.
bool Decode(ReadState* state)
{
    if (setjmp(png_jmpbuf(state->png)) != 0) {
        return false;
    }
    png_init_io(state->png, state->file);
    png_set_user_limits(state->png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(state->png, state->info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(state->png, state->info, &state->width, &state->height, &depth, &colourType, &interlace,
                 nullptr, nullptr);
    if (state->width == 0 || state->height == 0 || state->width > kMaxPictureSide ||
        state->height > kMaxPictureSide) {
        return false;
    }
    // Plain sample expansion only: no gamma, no colour profile.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(state->png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(state->png);
    }
    if (png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(state->png);
    }
    if (depth == 16) {
        png_set_strip_16(state->png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(state->png);
    }
    png_set_bgr(state->png);
    png_set_filler(state->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    if (png_get_rowbytes(state->png, state->info) != static_cast<png_size_t>(state->width) * 4u) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(state->width) * 4u;
    state->pixels.reset(new (std::nothrow) std::uint8_t[stride * state->height]);
    if (!state->pixels) {
        return false;
    }
    state->rows.resize(state->height);
    for (png_uint_32 row = 0; row < state->height; ++row) {
        state->rows[row] = state->pixels.get() + stride * row;
    }
    png_read_image(state->png, state->rows.data());
    png_read_end(state->png, nullptr);
    return true;
}

} // namespace

PngBits LoadPngBits(const std::u16string& path)
{
    PngBits bits;
    if (path.empty()) {
        return bits;
    }
    auto state = std::make_unique<ReadState>();
    const avrt::CTextConvert name(path.c_str());
    state->file = std::fopen(name.GetUtf8(), "rb");
    if (state->file == nullptr) {
        return bits;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof(signature), state->file) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0) {
        return bits;
    }
    std::rewind(state->file);
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
    if (state->png == nullptr) {
        return bits;
    }
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr || !Decode(state.get())) {
        return bits;
    }
    const std::size_t count = static_cast<std::size_t>(state->width) * state->height;
    std::uint8_t* pixel = state->pixels.get();
    for (std::size_t i = 0; i < count; ++i, pixel += 4) {
        const unsigned alpha = pixel[3];
        if (alpha != 255) {
            pixel[0] = Premultiply(pixel[0], alpha);
            pixel[1] = Premultiply(pixel[1], alpha);
            pixel[2] = Premultiply(pixel[2], alpha);
        }
    }
    bits.redIndex = 2;
    bits.greenIndex = 1;
    bits.blueIndex = 0;
    bits.alphaIndex = 3;
    bits.width = static_cast<std::int32_t>(state->width);
    bits.height = static_cast<std::int32_t>(state->height);
    bits.stride = bits.width * 4;
    bits.pixels = std::move(state->pixels);
    return bits;
}

} // namespace faceoverlay
