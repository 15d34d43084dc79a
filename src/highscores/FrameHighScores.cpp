#include "highscores/FrameHighScores.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/Log.h"

namespace qi {

TFrameHighScores::TFrameHighScores(TFrameHighScoresView& view, std::function<std::string()> documentsFolder,
                                   std::function<void(const std::string&)> showMessage,
                                   std::function<void(TControl*)> setFocus)
    : FView(view),
      FDocumentsFolder(std::move(documentsFolder)),
      FShowMessage(std::move(showMessage)),
      FSetFocus(std::move(setFocus)) {
  FView.InputEdit->OnReturn = [this](TObject* sender) { OkayBTNClick(sender); };
}

std::string TFrameHighScores::TrimName(const std::string& name) {
  size_t first = 0, last = name.size();
  while (first < last && static_cast<unsigned char>(name[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(name[last - 1]) < 33) --last;
  return name.substr(first, last - first);
}

void TFrameHighScores::FireScoresListBeforeConnect(TObject*) {
  const std::string folder = FDocumentsFolder();
  FDatabasePath = folder + "HighScores.s3db";
  // A fresh account may have no Documents folder yet; the table needs one to live in.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
}

void TFrameHighScores::FireScoresListAfterConnect(TObject*) {
  // The store creates the table as part of opening, so a broken file fails right there.
}

void TFrameHighScores::InitFrame() {
  if (FLoaded) return;
  try {
    FireScoresListBeforeConnect(nullptr);
    FStore.Open(FDatabasePath);
    FireScoresListAfterConnect(nullptr);
    FillList();
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High-score table %s unavailable: %s", FDatabasePath.c_str(), e.what());
    if (FShowMessage) FShowMessage(e.what());
  }
  FLoaded = true;
}

void TFrameHighScores::FillList() {
  auto& items = FView.ListView1->Items;
  items.clear();
  for (const auto& row : FStore.ReadAll()) items.push_back({row.Name, std::to_string(row.Score)});
  FView.ListView1->ScrollTo(FView.ListView1->ScrollOffset());
}

void TFrameHighScores::AddScore(const std::string& Name, std::int32_t Score) {
  if (!TrimName(Name).empty()) {
    SaveScore(Name, Score);
    return;
  }
  FView.InputEdit->Tag = Score;
  FView.InputBGRect->SetVisible(true);
  FView.InputBGRect->BringToFront();
  FView.InputBoxRect->SetVisible(true);
  FView.InputBoxRect->BringToFront();
  // Ready to type: the last name is selected, so typing replaces it and Enter keeps it.
  FView.InputEdit->SelectAll();
  if (FSetFocus) FSetFocus(FView.InputEdit);
}

bool TFrameHighScores::SaveScore(const std::string& Name, std::int32_t Score) {
  if (TrimName(Name).empty()) return false;
  try {
    FStore.Insert(Name, Score);
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "Score not saved: %s", e.what());
    if (FShowMessage) FShowMessage(std::string("Your score could not be saved: ") + e.what());
    return false;
  }
  try {
    FillList();
  } catch (const std::exception& e) {
    SDL_LogWarn(LogScores, "High scores not read: %s", e.what());
    if (FShowMessage) FShowMessage(std::string("The high scores could not be read: ") + e.what());
  }
  return true;
}

void TFrameHighScores::CloseInputBox() {
  FView.InputBGRect->SetVisible(false);
  FView.InputBoxRect->SetVisible(false);
  if (FSetFocus) FSetFocus(nullptr);
}

void TFrameHighScores::OkayBTNClick(TObject*) {
  if (!InputBoxOpen()) return;  // Enter pressed again after the box closed
  CloseInputBox();
  SaveScore(FView.InputEdit->Text(), FView.InputEdit->Tag);
}

void TFrameHighScores::CancelBTNClick(TObject*) {
  CloseInputBox();
}

}  // namespace qi
