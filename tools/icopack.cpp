// Packs PNG pictures of an icon, one per size, into a Windows .ico file (each entry stored as
// PNG, which Windows reads from Vista on): qi_icopack OUT.ico SMALL.png ... LARGE.png
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// Width and height from a PNG's header chunk, or 0 when the bytes are not a PNG.
std::uint32_t PngSide(const std::string& png, int offset) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || png.compare(0, 8, kSignature) != 0) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[offset + i]);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qi_icopack OUT.ico PICTURE.png...\n");
    return 2;
  }
  std::vector<std::string> pictures;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qi_icopack: cannot read %s\n", argv[i]);
      return 1;
    }
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint32_t w = PngSide(png, 16), h = PngSide(png, 20);
    if (w == 0 || w > 256 || h == 0 || h > 256) {
      std::fprintf(stderr, "qi_icopack: %s is not a PNG of at most 256 px a side\n", argv[i]);
      return 1;
    }
    pictures.push_back(std::move(png));
  }
  std::string out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<unsigned>(pictures.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (const std::string& png : pictures) {
    const std::uint32_t w = PngSide(png, 16), h = PngSide(png, 20);
    out += static_cast<char>(w == 256 ? 0 : w);  // 0 stands for 256
    out += static_cast<char>(h == 256 ? 0 : h);
    out += '\0';     // no palette
    out += '\0';     // reserved
    Put16(out, 1);   // colour planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<std::uint32_t>(png.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const std::string& png : pictures) out += png;
  std::ofstream file(argv[1], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "qi_icopack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
