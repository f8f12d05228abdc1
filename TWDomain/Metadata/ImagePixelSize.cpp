#include "TWDomain/Metadata/ImagePixelSize.hpp"

#include <algorithm>
#include <fstream>
#include <string>

namespace tw {

namespace {

constexpr unsigned char kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A source of bytes at offsets: a file (seeking past large segments) or a buffer.
class Source {
 public:
  virtual ~Source() = default;
  // Fills `out` with `count` bytes at `offset`; false when the source ends first.
  virtual bool read(std::uint64_t offset, unsigned char* out, std::size_t count) = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(in_); }
  bool read(std::uint64_t offset, unsigned char* out, std::size_t count) override {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in_.gcount()) == count;
  }

 private:
  std::ifstream in_;
};

class BufferSource : public Source {
 public:
  explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
  bool read(std::uint64_t offset, unsigned char* out, std::size_t count) override {
    if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
    std::copy_n(reinterpret_cast<const unsigned char*>(bytes_.data()) + offset, count, out);
    return true;
  }

 private:
  std::string_view bytes_;
};

bool isStartOfFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImagePixelSize> readSize(Source& source) {
  unsigned char head[24];
  if (!source.read(0, head, 2)) return std::nullopt;
  if (head[0] == 0x89) {
    // PNG: the signature, then the IHDR chunk with width and height.
    if (!source.read(0, head, 24) || !std::equal(kPNGSignature, kPNGSignature + 8, head)) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(head + 12), 4) != "IHDR") return std::nullopt;
    ImagePixelSize size{bigEndian(head + 16, 4), bigEndian(head + 20, 4)};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
  }
  if (head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  // JPEG: walk the marker segments up to the first start-of-frame.
  std::uint64_t offset = 2;
  for (int segments = 0; segments < 4096; ++segments) {
    unsigned char marker[2];
    if (!source.read(offset, marker, 2) || marker[0] != 0xFF) return std::nullopt;
    if (marker[1] == 0xFF) {  // fill byte
      offset += 1;
      continue;
    }
    if (marker[1] == 0x01 || (marker[1] >= 0xD0 && marker[1] <= 0xD7)) {  // no length
      offset += 2;
      continue;
    }
    if (marker[1] == 0xD9 || marker[1] == 0xDA) return std::nullopt;  // end, or scan data before a frame
    unsigned char length[2];
    if (!source.read(offset + 2, length, 2)) return std::nullopt;
    std::uint32_t segmentLength = bigEndian(length, 2);
    if (segmentLength < 2) return std::nullopt;
    if (isStartOfFrame(marker[1])) {
      unsigned char frame[5];
      if (!source.read(offset + 4, frame, 5)) return std::nullopt;
      ImagePixelSize size{bigEndian(frame + 3, 2), bigEndian(frame + 1, 2)};
      if (size.width == 0 || size.height == 0) return std::nullopt;
      return size;
    }
    offset += 2 + segmentLength;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImagePixelSize> ImagePixelSize::read(const std::filesystem::path& path) {
  FileSource source(path);
  if (!source.ok()) return std::nullopt;
  return readSize(source);
}

std::optional<ImagePixelSize> ImagePixelSize::fromBytes(std::string_view bytes) {
  BufferSource source(bytes);
  return readSize(source);
}

}  // namespace tw
