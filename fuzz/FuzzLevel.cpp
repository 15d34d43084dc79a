// A level folder whose pictures, effects and music are any bytes: the level loads (or says what
// it skipped), plays a few ticks and is released again, whatever the files hold.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "game/GameForm.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "platform/WaveSoundPlayer.h"
#include "support/FakePlatform.h"

namespace {

// The position in this table is the bit number in the input's presence mask: bit 0 is
// AlienBug1.png, bit 5 is Audio/music.mp3. Reordering it gives saved inputs another meaning, and
// the writing loop's bound of 12 must match its length.
constexpr const char* kFiles[] = {
    "AlienBug1.png",  "AlienBug2.png",   "AlienBug3.png",   "5000.png",
    "background.png", "Audio/music.mp3", "Audio/fire.wav",  "Audio/explosion.wav",
    "Audio/fail.wav", "Audio/win.wav",   "Audio/alien.wav", "Audio/collect.wav",
};
// TReader::Bytes reduces a 16-bit length modulo this plus one, 65537, so a requested length passes
// unchanged and only the input left over can shorten it.
constexpr std::size_t kMaxFile = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The final 0 keeps a driver already set in the environment. Both variables must be set before
  // the audio device opens.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  qi::TAudioDevice::Open();
  qi::PreloadArt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path data_dir = qi::fuzz::Scratch() / "data";
  const fs::path docs_dir = qi::fuzz::Scratch() / "docs";
  // The scratch folder is shared by every input of the process, so a file left from an earlier one
  // would make a result depend on the order of inputs.
  fs::remove_all(data_dir);
  fs::remove_all(docs_dir);
  fs::create_directories(data_dir / "Levels/1/Audio");
  fs::create_directories(docs_dir);

  qi::fuzz::TReader in(data, size);
  const std::uint16_t present = in.U16();
  for (int i = 0; i < 12; ++i) {
    // An absent file consumes no input. With a mask of 0x0021, the next bytes give the length and
    // content of AlienBug1.png, then those of the music, and the seed follows.
    if (!(present & (1u << i))) continue;
    const std::string bytes = in.Bytes(kMaxFile);
    std::ofstream(data_dir / "Levels/1" / kFiles[i], std::ios::binary) << bytes;
  }

  qi::TManualClock clock;
  qi::TScheduler scheduler(clock);
  qi::TRandom random(in.U32());
  qi::test::FakePlatform platform;
  qi::TMixerMediaPlayer music;
  qi::TMixerWaveSoundPlayer effects;
  {
    // The environment holds references to the objects above, so the form lives in this inner block
    // and is destroyed while they still exist.
    auto form = std::make_unique<qi::TGameForm>(qi::TGameEnvironment{
        scheduler, random, platform, music, effects, docs_dir.string() + "/", data_dir.string() + "/"});
    form->FormCreate();
    form->MainMenuFramePlayBTNClick(nullptr);
    form->InstructionsFrameContinueBTNClick(nullptr);
    QI_FUZZ_CHECK(form->CurrentStage == qi::stPlaying);
    QI_FUZZ_CHECK(form->Enemies->ControlCollection().size() == 21u);
    form->FireActionDownExecute(nullptr);
    // Forty steps of 36 ms move the manual clock 1440 ms without any real waiting.
    for (int t = 0; t < 40; ++t) {
      clock.AdvanceMs(36);
      scheduler.RunTimers();
      scheduler.StepAnimations();
      form->Dialogs().CollectGarbage();
    }
    form->FireActionUpExecute(nullptr);
  }
  return 0;
}
