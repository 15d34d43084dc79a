#include <exception>
#include <iterator>

#include "game/GameForm.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "shell/IniFile.h"

namespace qi {

namespace {

// The settings file's one section.
constexpr const char* kSection = "Settings";

// One setting, declared once: its key in the file, its value when the file lacks it or cannot
// say, the form's flag and its switch on the settings screen. The file lists the keys in this order.
struct TSetting {
  const char* Key;
  bool Default;
  bool TGameForm::*Flag;
  TSwitch* TFrameSettings::*Switch;
  TLine* TGameScene::*OffLine;  // the display's strike-through, shown while the setting is off; or none
};

constexpr TSetting kSettings[] = {
    {"MusicEnabled", true, &TGameForm::MusicEnabled, &TFrameSettings::MusicSwitch, &TGameScene::MusicOffLine},
    {"SoundEnabled", true, &TGameForm::SoundEnabled, &TFrameSettings::SoundSwitch, &TGameScene::SoundOffLine},
    {"FullScreenEnabled", false, &TGameForm::FullScreenEnabled, &TFrameSettings::FullScreenSwitch, nullptr},
};

}  // namespace

std::string TGameForm::SettingsFileName() const {
  return SettingsFilePath + "QuorpleInvader.ini";
}

void TGameForm::TellWhereFilesGo() {
  if (FEnv.DocumentsNotice.empty()) return;
  std::error_code ec;
  if (KindOfFile(SettingsFileName(), ec) != TFileKind::Missing || ec) return;
  ShowMsgBox(FEnv.DocumentsNotice);
}

void TGameForm::LoadSettings() {
  TMemIniFile ini(PathFromUtf8(SettingsFileName()));
  if (ini.Load() == TIniLoadStatus::Unreadable) {
    // Keep the defaults, and never write over a file we could not read.
    FSettingsUnreadable = true;
    SDL_LogWarn(LogSettings, "Settings %s unreadable, defaults used: %s", SettingsFileName().c_str(),
                ini.LoadError().c_str());
    ShowMsgBox("Your settings could not be read, so the defaults are used this time. " + ini.LoadError());
  }
  for (const TSetting& s : kSettings) {
    this->*s.Flag = ini.ReadBool(kSection, s.Key, s.Default);
    if (s.OffLine && !(this->*s.Flag)) (this->*s.OffLine)->SetVisible(true);
  }
  if (FullScreenEnabled) FEnv.Platform.SetFullScreen(true);
  FStoredSettings = {MusicEnabled, SoundEnabled, FullScreenEnabled};
}

bool TGameForm::SaveSettings(bool tell) {
  TMemIniFile ini(PathFromUtf8(SettingsFileName()));
  std::string reason;
  const TIniLoadStatus status = ini.Load();
  if (status == TIniLoadStatus::Unreadable || FSettingsUnreadable) {
    reason = ini.LoadError().empty() ? "the existing file could not be read" : ini.LoadError();
  } else {
    // Over what the file holds now, only what this copy changed (and what the file lacks): a
    // second copy of the game, or the player's editor, may have changed the rest meanwhile.
    // FStoredSettings holds the flags in the order of kSettings.
    bool changed = false;
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
      const TSetting& s = kSettings[i];
      if (this->*s.Flag == FStoredSettings[i] && ini.ValueExists(kSection, s.Key)) continue;
      ini.WriteBool(kSection, s.Key, this->*s.Flag);
      changed = true;
    }
    try {
      if (changed) ini.UpdateFile();
      FStoredSettings = {MusicEnabled, SoundEnabled, FullScreenEnabled};
      return true;
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  SDL_LogWarn(LogSettings, "Settings not saved: %s", reason.c_str());
  if (tell)
    ShowMsgBox("Your settings could not be saved (" + reason +
               "). They stay as chosen until the game closes.");
  return false;
}

void TGameForm::KeepChangedSettings() {
  if (FStoredSettings != std::array<bool, 3>{MusicEnabled, SoundEnabled, FullScreenEnabled})
    SaveSettings(false);
}

void TGameForm::SaveChangedSettings() {
  if (FStoredSettings != std::array<bool, 3>{MusicEnabled, SoundEnabled, FullScreenEnabled}) SaveSettings();
}

void TGameForm::ShowSettings() {
  for (const TSetting& s : kSettings) (SettingsFrame->*s.Switch)->SetIsChecked(this->*s.Flag);
  SetStage(stSettings);
}

void TGameForm::TakeSettingsSwitches() {
  for (const TSetting& s : kSettings) {
    this->*s.Flag = (SettingsFrame->*s.Switch)->IsChecked();
    if (s.OffLine) (this->*s.OffLine)->SetVisible(!(this->*s.Flag));
  }
}

void TGameForm::ApplySettings() {
  TakeSettingsSwitches();
  SaveSettings();
  ShowMainMenu();
}

void TGameForm::SettingsFrameFullScreenSwitchSwitch(TObject*) {
  FullScreenEnabled = SettingsFrame->FullScreenSwitch->IsChecked();
  FEnv.Platform.SetFullScreen(FullScreenEnabled);
  KeepChangedSettings();
}

void TGameForm::SettingsFrameSwitchSwitch(TObject*) {
  TakeSettingsSwitches();
  KeepChangedSettings();
}

void TGameForm::FullScreenFollowed(bool on) {
  FullScreenEnabled = on;
  SettingsFrame->FullScreenSwitch->SetIsChecked(on);
  KeepChangedSettings();
}

}  // namespace qi
