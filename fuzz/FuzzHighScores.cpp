// A score stored under any name comes back from the table exactly as it went in.

#include <algorithm>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "highscores/HighScoreStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<qi::THighScoreStore> store;
  static int inserted = 0;
  // A fresh table now and then keeps the reads short.
  if (!store || inserted >= 64) {
    store.reset();
    const auto path = qi::fuzz::Scratch() / "HighScores.s3db";
    std::filesystem::remove(path);
    store = std::make_unique<qi::THighScoreStore>();
    store->Open(path.string());
    inserted = 0;
  }

  qi::fuzz::TReader in(data, size);
  const auto score = static_cast<decltype(qi::THighScoreRow{}.Score)>(in.U64());
  const std::string name = in.Rest();
  store->Insert(name, score);
  ++inserted;

  const auto rows = store->ReadAll();
  QI_FUZZ_CHECK(static_cast<int>(rows.size()) == inserted);
  const qi::THighScoreRow want{name, score};
  QI_FUZZ_CHECK(std::find(rows.begin(), rows.end(), want) != rows.end());
  QI_FUZZ_CHECK(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& a, const auto& b) { return a.Score > b.Score; }));
  return 0;
}
