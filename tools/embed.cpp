// Turns files into a C++ source with one byte array per file, looked up by file name.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qi_embed OUT.cpp FILE...\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "#include <cstddef>\n#include <span>\n#include <string_view>\n\n"
         "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\nnamespace qi {\nnamespace {\n";
  std::vector<std::string> names;
  // Which array holds each file: a file with the same bytes as an earlier one (a picture that
  // looks the same at both scales) shares that one's array rather than adding a copy.
  std::vector<int> arrayOf(static_cast<std::size_t>(argc), 0);
  std::vector<std::vector<unsigned char>> contents(static_cast<std::size_t>(argc));
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qi_embed: cannot read %s\n", argv[i]);
      return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string path = argv[i];
    names.push_back(path.substr(path.find_last_of("/\\") + 1));
    arrayOf[static_cast<std::size_t>(i)] = i;
    for (int j = 2; j < i; ++j)
      if (arrayOf[static_cast<std::size_t>(j)] == j && contents[static_cast<std::size_t>(j)] == bytes)
        arrayOf[static_cast<std::size_t>(i)] = j;
    if (arrayOf[static_cast<std::size_t>(i)] != i) continue;
    // A string literal, which the compiler reads many times faster than a list of numbers.
    out << "const char kData" << i << "[] =";
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      if (b % 64 == 0) out << "\n\"";
      const unsigned char c = bytes[b];
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
        out << static_cast<char>(c);
      } else {
        // Always three octal digits, so a digit that follows is never read as part of the escape.
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7)), 0};
        out << octal;
      }
      if (b % 64 == 63 || b + 1 == bytes.size()) out << "\"";
    }
    if (bytes.empty()) out << " \"\"";
    out << ";\nconst std::size_t kSize" << i << " = " << bytes.size() << ";\n";
    contents[static_cast<std::size_t>(i)] = std::move(bytes);
  }
  out << "}  // namespace\n\nstd::span<const unsigned char> FindEmbedded(std::string_view name) {\n";
  for (int i = 2; i < argc; ++i) {
    const int a = arrayOf[static_cast<std::size_t>(i)];
    out << "  if (name == \"" << names[i - 2] << "\") return {reinterpret_cast<const unsigned char*>(kData" << a
        << "), kSize" << a << "};\n";
  }
  out << "  return {};\n}\n\n}  // namespace qi\n";
  return out ? 0 : 1;
}
