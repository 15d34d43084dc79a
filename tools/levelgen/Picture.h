// SVG sources to PNG at their exact size, through SDL_image's rasteriser.
#pragma once

#include <string>

namespace qi::levelgen {

struct PictureTarget {
  const char* name;  // file name without extension, the same for source and output
  int width;
  int height;
  bool opaque;  // saved without an alpha channel
};

// Rasterises `svgPath` at width x height and saves it as PNG; throws on any failure, including
// a picture that comes out fully transparent.
void rasterise(const std::string& svgPath, const std::string& pngPath, const PictureTarget& target);

}  // namespace qi::levelgen
