#pragma once
// Small encoded images for tests: PNG through the application's own encoder, JPEG through
// libjpeg (optionally with an EXIF orientation), and the magic bytes of formats we only recognise.
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWDomain/Assets/PixelImage.hpp"

namespace tw::testsupport {

inline std::string pngOfSize(std::int64_t width, std::int64_t height, std::uint8_t r = 40, std::uint8_t g = 120,
                             std::uint8_t b = 200, std::uint8_t a = 255) {
  const auto mode = a == 255 ? PixelImage::Mode::rgb : PixelImage::Mode::rgba;
  return PixelImage::solid(width, height, mode, r, g, b, a).pngData();
}

// A baseline JPEG of one colour; with an orientation, an APP1 "Exif" segment carrying it.
inline std::string jpegOfSize(int width, int height, int orientation = 0, std::uint8_t r = 200, std::uint8_t g = 80,
                              std::uint8_t b = 40) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (orientation > 0) {
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<unsigned char>(orientation), 0, 0,
                                  0, 0, 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// An interlaced (Adam7) RGB PNG of a horizontal ramp, written by libpng itself.
inline std::string interlacedPNG(int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string bytes;
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i / 3 % width * 7);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * width * 3);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// ---- Damaged images: a header that probes fine in front of a body that does not decode ----

// Where the first chunk of `type` starts (its length field) and how long its data is.
inline std::pair<std::size_t, std::size_t> pngChunkAt(const std::string& png, std::string_view type) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(png[at + i]);
    if (std::string_view(png).substr(at + 4, 4) == type) return {at, length};
    at += 12 + length;
  }
  return {std::string::npos, 0};
}

// Cut in the middle of the image data.
inline std::string pngCutInImageData(const std::string& png) {
  const auto [at, length] = pngChunkAt(png, "IDAT");
  return png.substr(0, at + 8 + length / 2);
}

// The stored checksum of the first chunk of `type` changed.
inline std::string pngWithBadChecksum(std::string png, std::string_view type) {
  const auto [at, length] = pngChunkAt(png, type);
  png[at + 8 + length] = static_cast<char>(png[at + 8 + length] ^ 0x5A);
  return png;
}

// A text chunk (ancillary) whose checksum is wrong, right after the header chunk.
inline std::string pngWithBadTextChunk(const std::string& png) {
  const std::string text = std::string("\0\0\0\x09tEXtComment\0x", 17) + std::string(4, '\0');
  return png.substr(0, 33) + text + png.substr(33);
}

inline std::string gifHeader(int width, int height) {
  std::string bytes = "GIF89a";
  bytes += static_cast<char>(width & 0xFF);
  bytes += static_cast<char>(width >> 8);
  bytes += static_cast<char>(height & 0xFF);
  bytes += static_cast<char>(height >> 8);
  bytes += std::string(16, '\0');
  return bytes;
}

// An extended (VP8X) WebP header: enough for a size probe, not a decodable picture.
inline std::string webpHeader(int width, int height) {
  std::string bytes = "RIFF";
  bytes += std::string("\x16\0\0\0", 4);
  bytes += "WEBPVP8X";
  bytes += std::string("\x0A\0\0\0", 4);
  bytes += std::string(4, '\0');
  for (int value : {width - 1, height - 1})
    for (int shift = 0; shift < 24; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
  return bytes;
}

}  // namespace tw::testsupport
