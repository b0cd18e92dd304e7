/*
 * Turns SVG or PNG bytes into premultiplied images and encodes such images as PNG. SVGs are drawn
 * by librsvg onto a cairo surface, whose pixels are copied out; PNGs pass through libpng as
 * straight RGBA and are premultiplied afterwards. libpng reports errors by a long jump, so
 * decodeRgba and encodeRgba catch the jump, free the libpng structs and return false with a
 * message. Their callers turn that into an exception.
 */
#include "Image.h"

#include "FileUtil.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vkc {

namespace {

// Applies to each side of both SVG and PNG input. At the limit on both sides the pixels alone take
// 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr int kMaxImageSide = 16384;

struct GErrorFree {
    void operator()(GError* e) const { if (e) g_error_free(e); }
};

// The flush finishes pending drawing before the memory is read directly. Rows are copied one at a
// time because cairo's stride may exceed w * 4, while Image has no padding.
Image surfaceToImage(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&img.pixels[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w) * 4);
    return img;
}

} // namespace

Image rasterizeSvgData(const std::vector<uint8_t>& data, const std::string& name) {
    GError* rawErr = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(data.data(), data.size(), &rawErr);
    std::unique_ptr<GError, GErrorFree> err(rawErr);
    if (!handle)
        throw std::runtime_error(name + ": not a valid SVG document: " +
                                 (err ? err->message : "unknown error"));
    std::unique_ptr<RsvgHandle, void (*)(gpointer)> guard(handle, g_object_unref);
    // Has to come before the size query, which uses it to convert physical units: a width of 1in
    // gives 96 pixels.
    rsvg_handle_set_dpi(handle, 96.0);

    double wd = 0, hd = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &wd, &hd))
        throw std::runtime_error(name + ": the <svg> element needs absolute width and height "
                                        "attributes (the frame size in design points)");
    // The small tolerance keeps floating-point noise from adding a pixel: 100.0000001 stays 100,
    // while 100.2 becomes 101.
    const int w = static_cast<int>(std::ceil(wd - 1e-6));
    const int h = static_cast<int>(std::ceil(hd - 1e-6));
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        throw std::runtime_error(name + ": unusable size " + std::to_string(wd) + " x " +
                                 std::to_string(hd));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> sguard(surface,
                                                                         cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(name + ": cannot allocate a " + std::to_string(w) + " x " +
                                 std::to_string(h) + " surface");
    cairo_t* cr = cairo_create(surface);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cguard(cr, cairo_destroy);
    // Uses the size before rounding up, so the drawing is not stretched to fill the last partial
    // pixel column or row.
    RsvgRectangle viewport{0.0, 0.0, wd, hd};
    // GLib expects the error pointer to be null on entry; err takes ownership of whatever comes
    // back.
    rawErr = nullptr;
    const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &rawErr);
    err.reset(rawErr);
    if (!ok)
        throw std::runtime_error(name + ": rendering failed: " +
                                 (err ? err->message : "unknown error"));
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(name + ": cairo error: " +
                                 cairo_status_to_string(cairo_status(cr)));
    return surfaceToImage(surface);
}

Image rasterizeSvg(const std::filesystem::path& file) {
    return rasterizeSvgData(readFile(file), file.string());
}

namespace {

struct PngReadSource {
    const std::vector<uint8_t>* data;
    size_t pos;
};

// libpng needs exactly len bytes or an error. png_error does not return, so the copy below runs
// only when the bytes are there.
void pngReadFn(png_structp png, png_bytep out, png_size_t len) {
    auto* src = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (src->pos + len > src->data->size()) png_error(png, "truncated PNG data");
    std::memcpy(out, src->data->data() + src->pos, len);
    src->pos += len;
}

// libpng requires that an error handler does not return. The message is copied into the caller's
// string before the jump, so it is still there when the setjmp branch returns false.
void pngErrorFn(png_structp png, png_const_charp msg) {
    auto* slot = static_cast<std::string*>(png_get_error_ptr(png));
    if (slot) *slot = msg;
    png_longjmp(png, 1);
}
void pngWarnFn(png_structp, png_const_charp) {}

// Decodes to straight RGBA8. Every object changed after setjmp lives in the caller's frame,
// so a longjmp out of libpng leaves nothing indeterminate here.
bool decodeRgba(const std::vector<uint8_t>& data, RgbaImage& out, std::string& error,
                std::vector<png_bytep>& rows) {
    // Only looks at the signature in memory; reading still starts at position 0, where
    // png_read_info expects to find it.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorFn, pngWarnFn);
    if (!png) { error = "out of memory"; return false; }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    PngReadSource src{&data, 0};
    // Returns zero on the direct call; any later libpng error arrives here with a nonzero value,
    // and pngErrorFn has already filled in error.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngReadFn);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide)
        png_error(png, "unsupported image size");
    // These steps bring every input to four 8-bit channels. Expanding turns palettes into RGB,
    // widens small grey depths and makes transparency entries an alpha channel; 16-bit samples are
    // then cut to 8, grey becomes RGB, and images still without alpha get 0xff.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the settings above and precede the row reads, as it makes them take effect. Rows
    // are then w * 4 bytes long, which the buffer below relies on.
    png_read_update_info(png, info);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    rows.resize(h);
    // The pointers lead into out.rgba, which must not be resized until reading ends. With w = 10,
    // row 3 starts at byte 120.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out.rgba[static_cast<size_t>(y) * w * 4];
    png_read_image(png, rows.data());
    // Reads on to the end of the file, so damage after the pixel data also fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PngWriteSink {
    std::vector<uint8_t>* out;
};
void pngWriteFn(png_structp png, png_bytep data, png_size_t len) {
    auto* sink = static_cast<PngWriteSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + len);
}
void pngFlushFn(png_structp) {}

bool encodeRgba(const uint8_t* rgba, int w, int h, std::vector<uint8_t>& out, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorFn, pngWarnFn);
    if (!png) { error = "out of memory"; return false; }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    PngWriteSink sink{&out};
    // Built before setjmp, so its destructor still runs normally when an error returns through the
    // branch below.
    std::vector<png_const_bytep> rows(static_cast<size_t>(h));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, pngWriteFn, pngFlushFn);
    // Must describe the rows exactly as encodePng lays them out: four channels of 8 bits, no
    // padding.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = rgba + static_cast<size_t>(y) * w * 4;
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(h));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

RgbaImage decodePngRgba(const std::vector<uint8_t>& data, const std::string& name) {
    RgbaImage out;
    std::string error;
    std::vector<png_bytep> rows;
    if (!decodeRgba(data, out, error, rows)) throw std::runtime_error(name + ": " + error);
    return out;
}

Image loadPng(const std::vector<uint8_t>& data, const std::string& name) {
    RgbaImage rgba = decodePngRgba(data, name);
    Image img(rgba.width, rgba.height);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const uint8_t* p = &rgba.rgba[i * 4];
        const uint32_t a = p[3];
        // Adding 127 rounds to the nearest value. Colour 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100.
        auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
        img.pixels[i] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
    return img;
}

std::vector<uint8_t> encodePng(const Image& img) {
    std::vector<uint8_t> rgba(img.pixels.size() * 4);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const uint32_t v = img.pixels[i];
        const uint32_t a = v >> 24;
        uint8_t* p = &rgba[i * 4];
        // Avoids the division by zero below and gives all fully transparent pixels the same bytes.
        if (a == 0) {
            p[0] = p[1] = p[2] = p[3] = 0;
            continue;
        }
        // Undo premultiplication with rounding; same arithmetic as cairo's PNG writer.
        auto un = [a](uint32_t c) {
            // Adding a / 2 rounds to nearest. Colour 100 at alpha 128 gives (25500 + 64) / 128 =
            // 199, so a 200 passed through loadPng comes back one lower. The cap covers colours
            // above their alpha: 120 at alpha 100 would give 306.
            const uint32_t v = (c * 255 + a / 2) / a;
            return static_cast<uint8_t>(v > 255 ? 255 : v);
        };
        p[0] = un((v >> 16) & 0xff);
        p[1] = un((v >> 8) & 0xff);
        p[2] = un(v & 0xff);
        p[3] = static_cast<uint8_t>(a);
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!encodeRgba(rgba.data(), img.width, img.height, out, error))
        throw std::runtime_error("PNG encoding failed: " + error);
    return out;
}

} // namespace vkc
