#pragma once

#include <span>
#include <string_view>

namespace qi {

// Files built into the executable (fonts and pictures), by file name; empty when unknown.
std::span<const unsigned char> FindEmbedded(std::string_view name);

}  // namespace qi
