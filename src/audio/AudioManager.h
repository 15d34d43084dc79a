#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WaveSoundPlayer.h"

namespace qi {

struct TSoundRec {
  std::string SFilename;  // the path as registered
  std::string SName;      // SNameExt less its last extension: the name PlaySound(name) uses
  std::string SNameExt;   // the file name without its folder
  int32_t SID = 0;
};

// The list of sound effects a level registers, played by index or by name.
// A qi::Exception escaping an operation is replaced by one whose message starts with the
// operation's name; other errors pass through unchanged.
class TAudioManager {
 public:
  explicit TAudioManager(IWaveSoundPlayer& player);
  ~TAudioManager();
  TAudioManager(const TAudioManager&) = delete;
  TAudioManager& operator=(const TAudioManager&) = delete;

  // Does not look at the file; the same file may be added twice. Returns the new index.
  int AddSound(const std::string& ASoundFile);
  // An index past the end does nothing; a negative one throws "Argument out of range".
  void DeleteSound(int AIndex);
  // Deletes the first sound with that name; no match does nothing.
  void DeleteSound(const std::string& AName);
  void PlaySound(int AIndex);
  void PlaySound(const std::string& AName);
  int SoundsCount() const { return static_cast<int>(fSoundsList.size()); }
  const std::vector<std::unique_ptr<TSoundRec>>& SoundsList() const { return fSoundsList; }

 private:
  TSoundRec* GetSoundFromIndex(int AIndex) const;
  int IndexOfName(const std::string& AName) const;

  IWaveSoundPlayer& fPlayer;
  std::vector<std::unique_ptr<TSoundRec>> fSoundsList;
};

}  // namespace qi
