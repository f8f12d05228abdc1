// Decoding and encoding: libpng's simplified API for PNG, libjpeg for JPEG, and the magic bytes
// of the formats we recognise but do not decode. Checking a whole file takes libpng's row
// reader, which checks every chunk's checksum through to the end.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/Metadata/ImagePixelSize.hpp"

namespace tw {

namespace {

const char* pixelErrorText(PixelImageError::Kind kind) {
  switch (kind) {
    case PixelImageError::Kind::notAnImage:
      return "not a valid image";
    case PixelImageError::Kind::encodeFailed:
      return "PNG encode failed";
    case PixelImageError::Kind::tooLarge:
      return "image is too large";
  }
  return "not a valid image";
}

std::uint32_t readBigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t readLittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

const unsigned char* byteData(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

void refuseOversizedImage(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) throw PixelImageError(PixelImageError::Kind::notAnImage);
  if (width > PixelImage::maxPixels / height) throw PixelImageError(PixelImageError::Kind::tooLarge);
}

bool isPNG(std::string_view bytes) { return bytes.size() >= 8 && png_sig_cmp(byteData(bytes), 0, 8) == 0; }
bool isJPEG(std::string_view bytes) {
  return bytes.size() >= 3 && byteData(bytes)[0] == 0xFF && byteData(bytes)[1] == 0xD8 && byteData(bytes)[2] == 0xFF;
}

PixelImage decodePNG(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    throw PixelImageError(PixelImageError::Kind::notAnImage);
  const std::int64_t width = image.width;
  const std::int64_t height = image.height;
  try {
    refuseOversizedImage(width, height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // Palettes and 16-bit samples are converted (the "redraw" layouts): they always come out RGBA.
  const bool converted = (image.format & (PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_LINEAR)) != 0;
  const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  PixelImage result;
  result.width = width;
  result.height = height;
  result.mode = hasAlpha || converted ? PixelImage::Mode::rgba : PixelImage::Mode::rgb;
  result.pixels.assign(static_cast<std::size_t>(width * height * 4), 255);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    throw PixelImageError(PixelImageError::Kind::notAnImage);
  }
  if (result.mode == PixelImage::Mode::rgb) {
    for (std::size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
  }
  if (converted) result = result.premultiplied().unpremultipliedRounded();
  return result;
}

// ---- The whole of a PNG file ----

// Hands libpng the bytes; running out of them is damage (a truncated file).
struct PNGMemoryReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->offset < length) png_error(png, "truncated");
  std::memcpy(out, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
}

// libpng's errors must not return: they jump back to the reader's setjmp.
void pngErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuietWarning(png_structp, png_const_charp) {}

// As for JPEG below, everything the reader touches lives behind one pointer set before setjmp.
struct PNGCheckState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PNGMemoryReader reader;
  std::vector<png_byte> row;
  bool tooLarge = false;
};

// Reads every row of every pass and every chunk up to IEND. A checksum that does not match is
// damage in any chunk, ancillary ones too.
void checkWholePNG(std::string_view bytes) {
  auto state = std::make_unique<PNGCheckState>();
  PNGCheckState* const s = state.get();
  s->reader.bytes = bytes;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngQuietWarning);
  if (!s->png) throw PixelImageError(PixelImageError::Kind::notAnImage);
  s->info = png_create_info_struct(s->png);
  if (!s->info) {
    png_destroy_read_struct(&s->png, nullptr, nullptr);
    throw PixelImageError(PixelImageError::Kind::notAnImage);
  }
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    png_destroy_read_struct(&s->png, &s->info, nullptr);
    throw PixelImageError(s->tooLarge ? PixelImageError::Kind::tooLarge : PixelImageError::Kind::notAnImage);
  }
  png_set_read_fn(s->png, &s->reader, pngReadFromMemory);
  png_set_crc_action(s->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(s->png, s->info);
  const std::int64_t width = png_get_image_width(s->png, s->info);
  const std::int64_t height = png_get_image_height(s->png, s->info);
  if (width < 1 || height < 1 || width > PixelImage::maxPixels / height) {
    s->tooLarge = width >= 1 && height >= 1;
    png_error(s->png, "size");
  }
  const int passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  s->row.resize(png_get_rowbytes(s->png, s->info));
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int64_t y = 0; y < height; ++y) png_read_row(s->png, s->row.data(), nullptr);
  }
  png_read_end(s->png, s->info);
  png_destroy_read_struct(&s->png, &s->info, nullptr);
}

// ---- JPEG ----

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back here.
// Damaged data is only a warning to it (it makes up the missing rest): noted in `corrupt`.
struct JPEGErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool corrupt = false;
};

void jpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void jpegNoteWarning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
  switch (manager->base.msg_code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      manager->corrupt = true;
      break;
    default:
      break;
  }
}

// Everything the decoder touches lives on the heap behind one pointer that does not change after
// setjmp, so a jump back leaves no local in an undefined state.
struct JPEGDecodeState {
  jpeg_decompress_struct info{};
  JPEGErrorManager errors{};
  std::vector<std::uint8_t> samples;
  PixelImage image;
  bool tooLarge = false;
};

// With `wholeCheck` the pixels are read and dropped, and damaged data is refused.
PixelImage decodeJPEG(std::string_view bytes, bool wholeCheck = false) {
  auto state = std::make_unique<JPEGDecodeState>();
  JPEGDecodeState* const s = state.get();
  s->info.err = jpeg_std_error(&s->errors.base);
  s->errors.base.error_exit = jpegErrorExit;
  s->errors.base.emit_message = jpegNoteWarning;
  if (setjmp(s->errors.jump) != 0) {
    jpeg_destroy_decompress(&s->info);
    throw PixelImageError(s->tooLarge ? PixelImageError::Kind::tooLarge : PixelImageError::Kind::notAnImage);
  }
  jpeg_create_decompress(&s->info);
  jpeg_mem_src(&s->info, byteData(bytes), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s->info, TRUE);
  const std::int64_t width = s->info.image_width;
  const std::int64_t height = s->info.image_height;
  if (width < 1 || height < 1 || width > PixelImage::maxPixels / height) {
    s->tooLarge = width >= 1 && height >= 1;
    std::longjmp(s->errors.jump, 1);
  }
  const bool grey = s->info.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
  s->info.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
  jpeg_start_decompress(&s->info);
  const int components = s->info.output_components;
  s->samples.resize(static_cast<std::size_t>(width * components));
  s->image.width = width;
  s->image.height = height;
  // Colour models other than RGB and grey take the converting path, which yields RGBA.
  s->image.mode = cmyk ? PixelImage::Mode::rgba : PixelImage::Mode::rgb;
  if (!wholeCheck) s->image.pixels.assign(static_cast<std::size_t>(width * height * 4), 255);
  while (s->info.output_scanline < s->info.output_height) {
    const std::int64_t row = s->info.output_scanline;
    JSAMPROW line = s->samples.data();
    jpeg_read_scanlines(&s->info, &line, 1);
    if (wholeCheck) continue;
    std::uint8_t* out = s->image.pixels.data() + row * width * 4;
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint8_t* in = s->samples.data() + x * components;
      if (components == 1) {
        out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = in[0];
      } else if (cmyk) {
        // Adobe JPEGs store inverted CMYK; the product with K is the RGB value.
        const int k = in[3];
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<std::uint8_t>((in[c] * k + 127) / 255);
      } else {
        out[x * 4] = in[0];
        out[x * 4 + 1] = in[1];
        out[x * 4 + 2] = in[2];
      }
    }
  }
  jpeg_finish_decompress(&s->info);
  jpeg_destroy_decompress(&s->info);
  if (wholeCheck && s->errors.corrupt) throw PixelImageError(PixelImageError::Kind::notAnImage);
  return std::move(s->image);
}

// ---- Formats recognised by their magic bytes only ----

std::optional<PixelImage::Probe> probeGIF(std::string_view bytes) {
  if (bytes.size() < 10 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return std::nullopt;
  return PixelImage::Probe{readLittleEndian(byteData(bytes) + 6, 2), readLittleEndian(byteData(bytes) + 8, 2), "gif"};
}

std::optional<PixelImage::Probe> probeWebP(std::string_view bytes) {
  if (bytes.size() < 30 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP") return std::nullopt;
  const unsigned char* b = byteData(bytes);
  const std::string_view chunk = bytes.substr(12, 4);
  if (chunk == "VP8X")
    return PixelImage::Probe{readLittleEndian(b + 24, 3) + 1, readLittleEndian(b + 27, 3) + 1, "webp"};
  if (chunk == "VP8L" && b[20] == 0x2F) {
    const std::uint32_t bits = readLittleEndian(b + 21, 4);
    return PixelImage::Probe{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, "webp"};
  }
  if (chunk == "VP8 ")
    return PixelImage::Probe{readLittleEndian(b + 26, 2) & 0x3FFF, readLittleEndian(b + 28, 2) & 0x3FFF, "webp"};
  return std::nullopt;
}

// HEIF: an "ftyp" box naming a HEIC brand; the size is the first "ispe" property.
std::optional<PixelImage::Probe> probeHEIC(std::string_view bytes) {
  if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp") return std::nullopt;
  const std::string_view brand = bytes.substr(8, 4);
  if (brand != "heic" && brand != "heix" && brand != "mif1" && brand != "msf1" && brand != "hevc") return std::nullopt;
  const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 1 << 16));
  const std::size_t at = head.find("ispe");
  if (at == std::string_view::npos || at + 16 > head.size()) return std::nullopt;
  const unsigned char* b = byteData(head) + at + 8;
  return PixelImage::Probe{readBigEndian(b, 4), readBigEndian(b + 4, 4), "heic"};
}

// The orientation tag (0x0112) of IFD0 in a JPEG's APP1 "Exif" segment.
std::optional<int> jpegOrientation(std::string_view bytes) {
  const unsigned char* b = byteData(bytes);
  std::size_t offset = 2;
  while (offset + 4 <= bytes.size() && b[offset] == 0xFF) {
    const unsigned char marker = b[offset + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = readBigEndian(b + offset + 2, 2);
    if (length < 2 || offset + 2 + length > bytes.size()) break;
    if (marker == 0xE1 && length >= 16 && bytes.substr(offset + 4, 6) == std::string_view("Exif\0\0", 6)) {
      const std::string_view tiff = bytes.substr(offset + 10, length - 8);
      const unsigned char* t = byteData(tiff);
      const bool little = tiff.substr(0, 2) == "II";
      if (!little && tiff.substr(0, 2) != "MM") return std::nullopt;
      auto read = [&](std::size_t at, int count) -> std::uint32_t {
        return little ? readLittleEndian(t + at, count) : readBigEndian(t + at, count);
      };
      const std::size_t ifd = read(4, 4);
      if (ifd + 2 > tiff.size()) return std::nullopt;
      const std::size_t entries = read(ifd, 2);
      for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiff.size()) return std::nullopt;
        if (read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3) return static_cast<int>(read(entry + 8, 2));
      }
      return std::nullopt;
    }
    offset += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

PixelImageError::PixelImageError(Kind kind) : std::runtime_error(localized(pixelErrorText(kind))), kind_(kind) {}

std::string toString(PixelImage::Mode mode) { return mode == PixelImage::Mode::rgb ? "RGB" : "RGBA"; }

std::optional<PixelImage::Mode> pixelImageModeFromString(std::string_view text) {
  if (text == "RGB") return PixelImage::Mode::rgb;
  if (text == "RGBA") return PixelImage::Mode::rgba;
  return std::nullopt;
}

PixelImage PixelImage::decode(std::string_view bytes) {
  if (isPNG(bytes)) return decodePNG(bytes);
  if (isJPEG(bytes)) return decodeJPEG(bytes);
  throw PixelImageError(PixelImageError::Kind::notAnImage);
}

void PixelImage::checkWhole(std::string_view bytes) {
  if (isPNG(bytes)) return checkWholePNG(bytes);
  if (isJPEG(bytes)) {
    decodeJPEG(bytes, true);
    return;
  }
  throw PixelImageError(PixelImageError::Kind::notAnImage);
}

PixelImage PixelImage::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(bytes);
}

PixelImage::Probe PixelImage::probe(std::string_view bytes) {
  if (isPNG(bytes) || isJPEG(bytes)) {
    const auto size = ImagePixelSize::fromBytes(bytes);
    if (!size) throw PixelImageError(PixelImageError::Kind::notAnImage);
    return {size->width, size->height, isPNG(bytes) ? "png" : "jpeg"};
  }
  for (const auto& reader : {probeGIF, probeWebP, probeHEIC}) {
    if (auto found = reader(bytes)) {
      if (found->width < 1 || found->height < 1) break;
      return *found;
    }
  }
  throw PixelImageError(PixelImageError::Kind::notAnImage);
}

std::optional<int> PixelImage::orientation(std::string_view bytes) {
  if (!isJPEG(bytes)) return std::nullopt;
  return jpegOrientation(bytes);
}

std::string PixelImage::pngData() const {
  if (width < 1 || height < 1 || pixels.size() != static_cast<std::size_t>(width * height * 4))
    throw PixelImageError(PixelImageError::Kind::encodeFailed);
  std::vector<std::uint8_t> packed;
  const void* source = pixels.data();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  if (mode == Mode::rgb) {
    packed.resize(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0, j = 0; i < pixels.size(); i += 4, j += 3) {
      packed[j] = pixels[i];
      packed[j + 1] = pixels[i + 1];
      packed[j + 2] = pixels[i + 2];
    }
    source = packed.data();
    image.format = PNG_FORMAT_RGB;
  } else {
    image.format = PNG_FORMAT_RGBA;
  }
  // One compression pass into room for the largest result: asking libpng for the size first
  // would compress the whole image twice.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  const std::unique_ptr<char[]> buffer(new char[size]);
  if (png_image_write_to_memory(&image, buffer.get(), &size, 0, source, 0, nullptr) == 0)
    throw PixelImageError(PixelImageError::Kind::encodeFailed);
  return std::string(buffer.get(), size);
}

}  // namespace tw
