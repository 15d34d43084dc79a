#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "highscores/HighScoreStore.h"
#include "scene/Scene.h"

namespace qi {

// The high-score screen's behaviour: the table on disk, its list, and the name box.
class TFrameHighScores {
 public:
  TFrameHighScores(TFrameHighScoresView& view, std::function<std::string()> documentsFolder,
                   std::function<void(const std::string&)> showMessage,
                   std::function<void(TControl*)> setFocus = nullptr);

  // Opens the table and fills the list, once per run; a failure is shown once and play goes on.
  void InitFrame();
  // Stores the score at once when a name is given, else opens the name box with the score pending.
  void AddScore(const std::string& Name, std::int32_t Score);
  // Returns whether the score was stored.
  bool SaveScore(const std::string& Name, std::int32_t Score);
  void CloseInputBox();
  void OkayBTNClick(TObject* Sender);
  void CancelBTNClick(TObject* Sender);
  void FireScoresListBeforeConnect(TObject* Sender);
  void FireScoresListAfterConnect(TObject* Sender);

  bool Loaded() const { return FLoaded; }
  bool InputBoxOpen() const { return FView.InputBoxRect->Visible(); }
  THighScoreStore& Store() { return FStore; }
  std::string DatabasePath() const { return FDatabasePath; }

  // Removes characters below 33 from both ends.
  static std::string TrimName(const std::string& name);

 private:
  void FillList();

  TFrameHighScoresView& FView;
  std::function<std::string()> FDocumentsFolder;
  std::function<void(const std::string&)> FShowMessage;
  std::function<void(TControl*)> FSetFocus;
  THighScoreStore FStore;
  std::string FDatabasePath;
  bool FLoaded = false;
};

}  // namespace qi
