#include "platform/FileSystem.h"

// The parts of the file services that every system shares; each system's own are in its folder.

namespace qi {

namespace {

class TFileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "qi.file"; }
  std::string message(int value) const override {
    switch (static_cast<TFileError>(value)) {
      case TFileError::NotRegular:
        return "it is not a regular file";
      case TFileError::TooLarge:
        return "it is too large";
    }
    return "unknown file error";
  }
};

}  // namespace

const std::error_category& FileErrorCategory() {
  static const TFileErrorCategory category;
  return category;
}

std::error_code make_error_code(TFileError e) {
  return {static_cast<int>(e), FileErrorCategory()};
}

}  // namespace qi
