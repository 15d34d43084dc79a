#include <exception>

#include "game/GameForm.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "shell/IniFile.h"

namespace qi {

namespace {
constexpr const char* kSection = "Settings";
}

std::string TGameForm::SettingsFileName() const {
  return SettingsFilePath + "QuorpleInvader.ini";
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
  MusicEnabled = ini.ReadBool(kSection, "MusicEnabled", true);
  if (!MusicEnabled) MusicOffLine->SetVisible(true);
  SoundEnabled = ini.ReadBool(kSection, "SoundEnabled", true);
  if (!SoundEnabled) SoundOffLine->SetVisible(true);
  FullScreenEnabled = ini.ReadBool(kSection, "FullScreenEnabled", false);
  if (FullScreenEnabled) FEnv.Platform.SetFullScreen(true);
  DelayedSettings->SetEnabled(true);
}

bool TGameForm::SaveSettings() {
  TMemIniFile ini(PathFromUtf8(SettingsFileName()));
  std::string reason;
  const TIniLoadStatus status = ini.Load();
  if (status == TIniLoadStatus::Unreadable || FSettingsUnreadable) {
    reason = ini.LoadError().empty() ? "the existing file could not be read" : ini.LoadError();
  } else {
    ini.WriteBool(kSection, "MusicEnabled", MusicEnabled);
    ini.WriteBool(kSection, "SoundEnabled", SoundEnabled);
    ini.WriteBool(kSection, "FullScreenEnabled", FullScreenEnabled);
    try {
      ini.UpdateFile();
      return true;
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  SDL_LogWarn(LogSettings, "Settings not saved: %s", reason.c_str());
  ShowMsgBox("Your settings could not be saved (" + reason + "). They stay as chosen until the game closes.");
  return false;
}

void TGameForm::ShowSettings() {
  SettingsFrame->FullScreenSwitch->SetIsChecked(FullScreenEnabled);
  SettingsFrame->SoundSwitch->SetIsChecked(SoundEnabled);
  SettingsFrame->MusicSwitch->SetIsChecked(MusicEnabled);
  SetStage(stSettings);
}

void TGameForm::TakeSettingsSwitches() {
  FullScreenEnabled = SettingsFrame->FullScreenSwitch->IsChecked();
  SoundEnabled = SettingsFrame->SoundSwitch->IsChecked();
  MusicEnabled = SettingsFrame->MusicSwitch->IsChecked();
  MusicOffLine->SetVisible(!MusicEnabled);
  SoundOffLine->SetVisible(!SoundEnabled);
}

void TGameForm::ApplySettings() {
  TakeSettingsSwitches();
  SaveSettings();
  ShowMainMenu();
}

void TGameForm::SettingsFrameFullScreenSwitchSwitch(TObject*) {
  FullScreenEnabled = SettingsFrame->FullScreenSwitch->IsChecked();
  FEnv.Platform.SetFullScreen(FullScreenEnabled);
}

void TGameForm::DelayedSettingsTimer(TObject*) {
  DelayedSettings->SetEnabled(false);
}

}  // namespace qi
