/*
 * Keeps an ordered list of sound files and hands the path of a chosen one to the wave player.
 * Adding a sound derives its name from its path; playing and deleting find it again by index or by
 * that name, ignoring ASCII case. An index is just the current position in the list, so a deletion
 * moves later sounds down by one and makes indexes held for them stale. The player is held by
 * reference and must outlive the manager.
 */
#include "audio/AudioManager.h"

#include "platform/Exception.h"

namespace qi {

namespace {

// Runs an operation so that a failure says where it happened.
template <class TBody>
auto Guarded(const char* prefix, TBody&& body) {
  try {
    // The deduced return type lets one wrapper serve bodies that give a value, such as AddSound's
    // index, and those that give none.
    return body();
  } catch (const Exception& e) {
    // A new Exception is thrown, so a type derived from it is not kept, only its message text.
    throw Exception(prefix + std::string(e.what()));
  }
}

// Only ASCII letters fold: sound names come from file names, and other bytes may be UTF-8.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

TAudioManager::TAudioManager(IWaveSoundPlayer& player) : fPlayer(player) {}

TAudioManager::~TAudioManager() {
  try {
    fSoundsList.clear();
  } catch (...) {
  }
}

TSoundRec* TAudioManager::GetSoundFromIndex(int AIndex) const {
  if (AIndex < 0) throw Exception("Argument out of range");
  // Callers treat null as nothing to do. With two sounds, index 2 gives null while -1 throws.
  if (AIndex >= SoundsCount()) return nullptr;
  return fSoundsList[static_cast<std::size_t>(AIndex)].get();
}

// Scans from the front, so of several sounds with the same name the earliest added is found.
int TAudioManager::IndexOfName(const std::string& AName) const {
  for (int i = 0; i < SoundsCount(); ++i) {
    if (SameName(fSoundsList[static_cast<std::size_t>(i)]->SName, AName)) return i;
  }
  return -1;
}

int TAudioManager::AddSound(const std::string& ASoundFile) {
  return Guarded("[TAudioManager.AddSound] : ", [&] {
    auto rec = std::make_unique<TSoundRec>();
    rec->SFilename = ASoundFile;
    std::size_t slash = ASoundFile.find_last_of("/\\");
    rec->SNameExt = slash == std::string::npos ? ASoundFile : ASoundFile.substr(slash + 1);
    // Without a dot, rfind gives npos and the whole name is kept. "Audio/fire.loud.wav" becomes
    // "fire.loud".
    rec->SName = rec->SNameExt.substr(0, rec->SNameExt.rfind('.'));
    fSoundsList.push_back(std::move(rec));
    return SoundsCount() - 1;
  });
}

void TAudioManager::DeleteSound(int AIndex) {
  Guarded("[TAudioManager.DeleteSound] : ", [&] {
    if (GetSoundFromIndex(AIndex)) fSoundsList.erase(fSoundsList.begin() + AIndex);
  });
}

void TAudioManager::DeleteSound(const std::string& AName) {
  Guarded("[TAudioManager.DeleteSound] : ", [&] {
    int index = IndexOfName(AName);
    if (index >= 0) fSoundsList.erase(fSoundsList.begin() + index);
  });
}

void TAudioManager::PlaySound(int AIndex) {
  Guarded("[Unknown Name] : ", [&] {
    if (const TSoundRec* rec = GetSoundFromIndex(AIndex)) fPlayer.Play(rec->SFilename);
  });
}

void TAudioManager::PlaySound(const std::string& AName) {
  Guarded("[TAudioManager.PlaySound] : ", [&] {
    int index = IndexOfName(AName);
    if (index >= 0) fPlayer.Play(fSoundsList[static_cast<std::size_t>(index)]->SFilename);
  });
}

}  // namespace qi
