/*
 * Runs the game form through whole levels and checks where sprites stand, which folder's pictures
 * and sounds a level takes, what happens to unusable ones, and how sprites are released and
 * reused. Fixtures with their own data override PrepareData, so their files exist before the form
 * counts the level folders. StartGame then loads level 1, and CompleteLevel followed by the
 * Continue handler or NextLevel loads the next. Refused files are observed through the text and
 * count of the dialogs, and sounds through the paths that Waves records. Values that loading
 * replaces, such as bitmap data pointers, are read before StartGame.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>

#include "game/SpriteTags.h"
#include "support/GameFixture.h"
#include "support/Pictures.h"

namespace qi::test {
namespace {

// ---------------------------------------------------------------- documented geometry

using GeometryTest = GameFixture;

TEST_F(GeometryTest, FormationCellsSitAtTheirGridPlaces) {
  const auto& cells = Form->Enemies->ControlCollection();
  ASSERT_EQ(cells.size(), static_cast<size_t>(kFormationCells));
  for (int i = 0; i < kFormationCells; ++i) {
    // Cells are stored row by row, seven to a row: cell 8 is column 1 of row 1, so it is expected
    // at X 67.786 and Y 71.5.
    const int c = i % kFormationColumns, r = i / kFormationColumns;
    EXPECT_NEAR(cells[i]->Position.X, 5.929 + 61.857 * c, 0.01) << "cell " << i;
    EXPECT_NEAR(cells[i]->Position.Y, 7.167 + 64.333 * r, 0.01) << "cell " << i;
    EXPECT_EQ(cells[i]->Width(), 50);
  }
}

// These are the starting values of level 1, measured on the fixture's default window size.
TEST_F(GeometryTest, ShipStartsAtTheBottomCentre) {
  StartGame();
  EXPECT_FLOAT_EQ(Form->Ship->Position.X, 291);
  EXPECT_FLOAT_EQ(Form->Ship->Position.Y, 285);
  EXPECT_FLOAT_EQ(Form->PlayerData->ProjDuration, 2.5333333f);
  EXPECT_EQ(Form->EnemyDropHeight, 3);
  EXPECT_FLOAT_EQ(Form->BottomMostEnemyY, 201);
}

TEST_F(GeometryTest, PlayerShotLeavesTheMiddleOfTheShipsTopEdgeWithSwappedEdges) {
  StartGame();
  const float sx = Form->Ship->Position.X, sy = Form->Ship->Position.Y;
  TRectangle* shot = Form->SpawnPlayerShot(Form->Ship, sx, sy, 0);
  EXPECT_NEAR(shot->Position.X, sx + 0.5f, 1e-4);
  EXPECT_NEAR(shot->Position.Y, sy - 1.5f, 1e-4);
  const float x = shot->Position.X, y = shot->Position.Y;
  // The shot is taller than it is wide and its vertical edges are exchanged: Top lies 25 below
  // Bottom, while Left and Right keep their order, 3 apart. Overlap tests depend on this, so
  // normalising the rectangle would change which shots hit.
  const TRectF r = shot->AbsoluteRect();
  EXPECT_NEAR(r.Left, x + 11, 1e-3);
  EXPECT_NEAR(r.Top, y + 14, 1e-3);
  EXPECT_NEAR(r.Right, x + 14, 1e-3);
  EXPECT_NEAR(r.Bottom, y - 11, 1e-3);
}

TEST_F(GeometryTest, EnemyShotLeavesTheMiddleOfTheEnemysBottomEdge) {
  StartGame();
  TRectangle* source = static_cast<TRectangle*>(Form->Enemies->ControlCollection()[0]);
  // The start point comes from these arguments, not from the place of the source cell, so any pair
  // of numbers will do.
  const float ex = 100, ey = 40;
  TRectangle* shot = Form->SpawnEnemyShot(source, ex, ey, 180);
  EXPECT_NEAR(shot->Position.X, ex + 11.5f, 1e-4);
  EXPECT_NEAR(shot->Position.Y, ey + 46, 1e-4);
  const float x = shot->Position.X, y = shot->Position.Y;
  // At heading 180 the horizontal edges are the exchanged ones: Left is 8 to the right of Right,
  // while Top stays above Bottom by 27.
  const TRectF r = shot->AbsoluteRect();
  EXPECT_NEAR(r.Left, x + 17.5, 1e-3);
  EXPECT_NEAR(r.Top, y - 9.5, 1e-3);
  EXPECT_NEAR(r.Right, x + 9.5, 1e-3);
  EXPECT_NEAR(r.Bottom, y + 17.5, 1e-3);
}

TEST_F(GeometryTest, PlayerShotOverlapsAWallOnlyInsideItsFivePixelWindow) {
  StartGame();
  auto* wall = static_cast<TRectangle*>(Form->WallLayout->ControlCollection()[1]);
  const TRectF w = wall->AbsoluteRect();
  TRectangle* shot = Form->SpawnPlayerShot(Form->Ship, 0, 0, 0);
  // The shot's edges now run from 21 to 24 right of the wall's left edge, within its width, so
  // only Y decides the outcome below.
  shot->Position.X = w.Left + 10;
  struct Case {
    float dy;
    bool overlaps;
  } cases[] = {{11, false}, {11.5f, true}, {14, true}, {16, false}, {16.5f, false}, {-3, false}, {30, false}};
  // The window is open at both ends. At 11 the shot's Bottom (Y - 11) merely touches the wall's
  // top, which is no overlap; at 11.5 it is half a pixel inside. At 16 its Top (Y + 14) lies 30
  // below the wall's top, and the overlap has ended.
  for (const auto& c : cases) {
    shot->Position.Y = w.Top + c.dy;
    EXPECT_EQ(RectsOverlap(w, shot->AbsoluteRect()), c.overlaps) << "shot Y = wall top + " << c.dy;
  }
}

// ---------------------------------------------------------------- level folders

class LevelFolders : public GameFixture {
 public:
  void PrepareData() override {
    for (int n = 1; n <= 3; ++n) {
      const auto folder = Data.Path() / "Levels" / std::to_string(n);
      // Each folder's bonus picture has its own size, so the loaded folder can be told apart.
      ASSERT_TRUE(WritePng(folder / "5000.png", 10 * n, 10 * n));
      // The tests look only at which path was asked for, so the file needs to exist but not to
      // hold a playable sound.
      WriteBytes(folder / "Audio" / "fire.wav", "RIFF");
    }
    // Only folder 1 brings this sheet, and its width of 160 differs from the built-in 150, so the
    // sheet in use can be told from its width.
    ASSERT_TRUE(WritePng(Data.Path() / "Levels" / "1" / "AlienBug2.png", 160, 100));
  }
};

TEST_F(LevelFolders, LevelsCycleThroughTheFolders) {
  EXPECT_EQ(Form->LevelPaths, 3);
  StartGame();
  // The folder is (level - 1) mod 3 + 1: level 3 takes folder 3, level 4 wraps round to folder 1
  // and level 5 takes folder 2.
  const int expectedFolder[] = {1, 2, 3, 1, 2};
  for (int level = 1; level <= 5; ++level) {
    ASSERT_EQ(Form->PlayerData->Level, level);
    const int n = expectedFolder[level - 1];
    EXPECT_EQ(Form->CollectItem->Fill.Bitmap.Bitmap.Width(), 10 * n) << "level " << level;
    Form->PlaySoundEffect(seFire);
    ASSERT_FALSE(Waves.Played.empty());
    EXPECT_NE(Waves.Played.back().find("Levels/" + std::to_string(n) + "/Audio/fire.wav"), std::string::npos);
    // CompleteLevel only ends the level; the next folder is loaded by the Continue click, which
    // the next pass of the loop relies on.
    Form->CompleteLevel();
    Form->LevelCompleteFrameContinueBTNClick(nullptr);
  }
}

TEST_F(LevelFolders, AMissingAlienSheetKeepsThePreviousLevelsSheet) {
  // Read before StartGame, because loading folder 1 replaces this sheet.
  const int builtIn = Form->AnimateEnemy2->AnimationBitmap.Width();
  EXPECT_EQ(builtIn, 150);
  StartGame();
  EXPECT_EQ(Form->AnimateEnemy2->AnimationBitmap.Width(), 160);
  EXPECT_EQ(Form->AnimateEnemy1->AnimationBitmap.Width(), 150);  // folder 1 has no AlienBug1.png
  // The level has to be completed before NextLevel, which is called directly here in place of the
  // Continue click.
  Form->CompleteLevel();
  Form->NextLevel();  // folder 2 has no AlienBug2.png
  EXPECT_EQ(Form->AnimateEnemy2->AnimationBitmap.Width(), 160);
}

TEST_F(LevelFolders, AFormationCellsFrameIsCutFromTheWiderSheet) {
  StartGame();
  for (TControl* c : Form->Enemies->ControlCollection()) {
    TBitmapListAnimation* a = SpriteAnimation(*c);
    ASSERT_NE(a, nullptr);
    // Alien kinds are drawn at random, so the cells using the wide sheet are picked by its width
    // rather than by index. Its height of 100 over two rows gives the 50 expected below.
    if (a->AnimationBitmap.Width() != 160) continue;
    EXPECT_EQ(a->FrameWidth(), 53);  // 160 div 3
    EXPECT_EQ(a->FrameHeight(), 50);
  }
}

class FolderCount : public GameFixture {
 public:
  // Folder 3 is left out: counting goes up from 1 and stops at the first number missing, so folder
  // 4 is not reached and the count is 2.
  void PrepareData() override {
    Data.MakeDir("Levels/1");
    Data.MakeDir("Levels/2");
    Data.MakeDir("Levels/4");
  }
};

TEST_F(FolderCount, AGapEndsTheCount) {
  EXPECT_EQ(Form->LevelPaths, 2);
}

using NoFolders = GameFixture;

TEST_F(NoFolders, AGameStillStartsOnTheBuiltInPicturesAndTheDataFoldersSounds) {
  // Written after the form has counted its folders but before StartGame, which is early enough for
  // the sound to be found.
  Data.Write("fire.wav", "RIFF");
  EXPECT_EQ(Form->LevelPaths, 0);
  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  // 64 is the width of the built-in bonus picture, unlike the 10, 20 and 30 of the numbered
  // folders above.
  EXPECT_EQ(Form->CollectItem->Fill.Bitmap.Bitmap.Width(), 64);
  Form->PlaySoundEffect(seFire);
  ASSERT_EQ(Waves.Played.size(), 1u);
  EXPECT_EQ(Waves.Played[0], Data.Folder() + "fire.wav");
}

class SoundNumbering : public GameFixture {
 public:
  void PrepareData() override {
    // Five of the six effects are present; collect.wav is the one left out, both here and in the
    // data folder.
    for (const char* f : {"fire.wav", "explosion.wav", "fail.wav", "win.wav", "alien.wav"})
      Data.Write(std::string("Levels/1/Audio/") + f, "RIFF");
  }
};

TEST_F(SoundNumbering, AMissingEffectDoesNotShiftTheOthers) {
  StartGame();
  // The order of these two calls fixes which entry of Played belongs to which effect.
  Form->PlaySoundEffect(seAlien);
  Form->PlaySoundEffect(seCollect);
  ASSERT_EQ(Waves.Played.size(), 2u);
  EXPECT_NE(Waves.Played[0].find("alien.wav"), std::string::npos);
  // The missing collect sound keeps number 5 and plays as silence (a path that does not exist).
  EXPECT_NE(Waves.Played[1].find("collect.wav"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Waves.Played[1]));
}

class BrokenPictures : public GameFixture {
 public:
  void PrepareData() override {
    // Two kinds of damage go into one folder: text under a picture's name here, and a truncated
    // PNG for the background below.
    WriteBytes(Data.Path() / "Levels/1/AlienBug1.png", "this is not a picture");
    // A real PNG cut short.
    ASSERT_TRUE(WritePng(Data.Path() / "Levels/1/full.png", 40, 40));
    // Opened in binary mode so that no platform translates line endings and alters the PNG's bytes
    // before it is cut in half.
    std::ifstream in(Data.Path() / "Levels/1/full.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WriteBytes(Data.Path() / "Levels/1/background.png", bytes.substr(0, bytes.size() / 2));
  }
};

TEST_F(BrokenPictures, ALevelWithDamagedPicturesStillLoadsAndSaysSoOnce) {
  // The same data pointer after loading shows that the bitmap was never replaced, which is
  // stricter than comparing sizes.
  const TPixelData* background = Form->Root->Fill.Bitmap.Bitmap.Data();
  const TPixelData* sheet = Form->AnimateEnemy1->AnimationBitmap.Data();
  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  EXPECT_EQ(Form->Root->Fill.Bitmap.Bitmap.Data(), background);
  EXPECT_EQ(Form->AnimateEnemy1->AnimationBitmap.Data(), sheet);
  // Two pictures are bad, yet a single dialog reports them together.
  EXPECT_EQ(Dialogs().OpenCount(), 1);
}

// A PNG whose header claims width x height, with a correct checksum, and no picture behind it.
std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
  // PNG stores its integers with the highest byte first: 60000 is 0xEA60 and becomes the bytes 00
  // 00 EA 60.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The CRC-32 that PNG uses, computed bit by bit: it starts from all ones and is inverted at the
  // end. The mask 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
  // polynomial is applied without a branch.
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFF;
  };
  // The five bytes after the size stand for 8 bits per channel, RGBA colour, and zero for
  // compression, filter and interlace. The explicit length is needed because the literal holds
  // zero bytes, at which a plain C string would end.
  const std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  const std::string idat = "IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  // Each chunk is length, type, data, checksum. The length counts the data alone (13 for IHDR: two
  // sizes of 4 and five bytes), while the checksum covers type and data, which is why both strings
  // begin with their type.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr)) + be32(9) + idat +
         be32(crc(idat)) + be32(0) + "IEND" + be32(crc("IEND"));
}

// Each case writes its own file to the path it is given, so headers, real pictures and other
// formats all fit one test; the label becomes part of the test's name.
struct HostilePicture {
  const char* label;
  std::function<void(const std::filesystem::path&)> write;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it, failures would show the parameter as raw bytes.
void PrintTo(const HostilePicture& c, std::ostream* os) {
  *os << c.label;
}

// Pictures beyond what a level needs are refused from their size and header, before any decoding,
// with the same message as a damaged one; the level goes on with the picture it had.
class HostilePictures : public GameFixture, public ::testing::WithParamInterface<HostilePicture> {
 public:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam already works
  // during set-up.
  void PrepareData() override { GetParam().write(Data.Path() / "Levels/1/background.png"); }
};

TEST_P(HostilePictures, AreRefusedAndTheLevelGoesOn) {
  const TPixelData* background = Form->Root->Fill.Bitmap.Bitmap.Data();
  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  EXPECT_EQ(Form->Root->Fill.Bitmap.Bitmap.Data(), background);
  // Fatal on purpose: the text below is meaningful only when exactly one dialog is open.
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(),
            "Some pictures of level folder 1 could not be read and were skipped: background.png");
}

// The cases overstep one rule at a time where they can: 4097 is one pixel past the accepted width
// of 4096, and the padded file claims a harmless 100 by 100, so its length is what counts against
// it.
INSTANTIATE_TEST_SUITE_P(
    Levels, HostilePictures,
    ::testing::Values(
        HostilePicture{"Claims60000By60000",
                       [](const std::filesystem::path& p) { WriteBytes(p, PngClaiming(60000, 60000)); }},
        HostilePicture{"Real5000By5000",
                       [](const std::filesystem::path& p) { ASSERT_TRUE(WritePng(p, 5000, 5000)); }},
        HostilePicture{"OnePixelTooWide",
                       [](const std::filesystem::path& p) { WriteBytes(p, PngClaiming(4097, 10)); }},
        HostilePicture{"FileOf40Megabytes",
                       [](const std::filesystem::path& p) {
                         WriteBytes(p, PngClaiming(100, 100));
                         // 40 << 20 is 41,943,040 bytes; growing a file this way fills the added
                         // part with zeros, so no large buffer is built in memory.
                         std::filesystem::resize_file(p, 40u << 20);
                       }},
        HostilePicture{"NotAPng",
                       [](const std::filesystem::path& p) {
                         // A small, valid picture in BMP format under a .png name: neither its
                         // size nor damage is the reason for refusal, only its format.
                         SDL_Surface* s =
                             SDL_CreateRGBSurfaceWithFormat(0, 20, 20, 32, SDL_PIXELFORMAT_ARGB8888);
                         // SDL_SaveBMP does not create directories, so the level folder has to
                         // exist first.
                         std::filesystem::create_directories(p.parent_path());
                         SDL_SaveBMP(s, p.string().c_str());
                         SDL_FreeSurface(s);
                       }}),
    [](const auto& info) { return std::string(info.param.label); });

class LargestPicture : public GameFixture {
 public:
  // The counterpart of the 4097-wide case: together they pin the limit to exactly 4096. A height
  // of 2 keeps the real picture cheap to write.
  void PrepareData() override { ASSERT_TRUE(WritePng(Data.Path() / "Levels/1/background.png", 4096, 2)); }
};

TEST_F(LargestPicture, AtTheLimitStillLoads) {
  StartGame();
  EXPECT_EQ(Form->Root->Fill.Bitmap.Bitmap.Width(), 4096);
  EXPECT_EQ(Dialogs().OpenCount(), 0);
}

// An alien sheet is cut into 6 frames in 2 rows (3 columns): a picture that cannot give every frame
// a pixel is refused like a damaged one, so the formation never turns invisible.
struct SheetSizeCase {
  const char* Name;
  int Width, Height;
  // True when the sheet should replace the built-in one, false when it should be refused with a
  // message.
  bool Loads;
};

class AlienSheetSize : public GameFixture, public ::testing::WithParamInterface<SheetSizeCase> {
 public:
  void PrepareData() override {
    ASSERT_TRUE(WritePng(Data.Path() / "Levels/1/AlienBug2.png", GetParam().Width, GetParam().Height));
  }
};

TEST_P(AlienSheetSize, TooSmallForItsFramesIsRefusedWithAMessage) {
  const SheetSizeCase& c = GetParam();
  const TPixelData* sheet = Form->AnimateEnemy2->AnimationBitmap.Data();
  StartGame();
  EXPECT_EQ(Form->CurrentStage, stPlaying);
  // An accepted sheet is recognised by its new width and by the absence of a dialog; the checks
  // after this branch apply to refusals only.
  if (c.Loads) {
    EXPECT_EQ(Form->AnimateEnemy2->AnimationBitmap.Width(), c.Width);
    EXPECT_EQ(Dialogs().OpenCount(), 0);
    return;
  }
  EXPECT_EQ(Form->AnimateEnemy2->AnimationBitmap.Data(), sheet) << "the sheet it had is kept";
  // Frame sizes come from whole-number division, so a sheet that is too small would give zero here
  // and cells with nothing to draw.
  EXPECT_GT(Form->AnimateEnemy2->FrameWidth(), 0);
  EXPECT_GT(Form->AnimateEnemy2->FrameHeight(), 0);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), "Some pictures of level folder 1 could not be read and were skipped: AlienBug2.png");
}

// With 3 columns and 2 rows, a width of 2 gives 2 / 3 = 0 and a height of 1 gives 1 / 2 = 0, so
// one short side is enough for refusal. At 3 by 2 each frame is exactly one pixel, the smallest
// size accepted.
INSTANTIATE_TEST_SUITE_P(Levels, AlienSheetSize,
                         ::testing::Values(SheetSizeCase{"OneByOne", 1, 1, false},
                                           SheetSizeCase{"TwoColumnsWide", 2, 40, false},
                                           SheetSizeCase{"OneRowHigh", 90, 1, false},
                                           SheetSizeCase{"APixelPerFrame", 3, 2, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Effects are decoded as the level loads, and one that cannot be played is named with the pictures.
class LevelSounds : public GameFixture {
 public:
  void PrepareData() override {
    for (const char* f : {"fire.wav", "explosion.wav", "fail.wav", "win.wav", "alien.wav"})
      Data.Write(std::string("Levels/1/Audio/") + f, "RIFF");
    // The sixth effect lies in the data folder itself, so the preload list must mix both places.
    Data.Write("collect.wav", "RIFF");
    WriteBytes(Data.Path() / "Levels/1/AlienBug1.png", "this is not a picture");
  }
};

TEST_F(LevelSounds, AreDecodedAtLoadAndRefusedOnesAreNamed) {
  const std::string audio = Data.Folder() + "Levels/1/Audio/";
  // Set before StartGame, since decoding happens while the level loads; one refused sound comes
  // from each place.
  Waves.Refused = {audio + "win.wav", Data.Folder() + "collect.wav"};
  StartGame();
  // All six effects go out in a single request, in the order of their numbers, with collect last.
  ASSERT_EQ(Waves.Preloaded.size(), 1u);
  EXPECT_EQ(Waves.Preloaded[0], (std::vector<std::string>{
                                    audio + "fire.wav", audio + "explosion.wav", audio + "fail.wav",
                                    audio + "win.wav", audio + "alien.wav", Data.Folder() + "collect.wav"}));
  EXPECT_TRUE(Waves.Played.empty()) << "nothing waited for the first shot";
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  // Pictures are listed before sounds, and the sounds keep their effect order. The message says
  // "pictures and sounds" because both kinds failed.
  EXPECT_EQ(Dialogs().TopText(),
            "Some pictures and sounds of level folder 1 could not be read and were skipped: AlienBug1.png, "
            "win.wav, collect.wav");
}

// ---------------------------------------------------------------- formation and release

using Formation = GameFixture;

TEST_F(Formation, ANarrowScreenLeavesOutTheThreeRightColumns) {
  Form->SetClientSize(400, 335);
  StartGame();
  // Three columns of three rows are left out, and those 9 cells count as destroyed from the start.
  // A level is won when the count reaches all 21 cells, so without this the 12 remaining aliens
  // could not complete it.
  EXPECT_EQ(Form->EnemyDestroyedCount, 9);
  EXPECT_EQ(Form->EnemyList->Count(), 12);
  const auto& cells = Form->Enemies->ControlCollection();
  for (int i = 0; i < kFormationCells; ++i) {
    const bool leftOut = i % kFormationColumns >= kNarrowFormationColumns;
    EXPECT_EQ(cells[i]->Visible(), !leftOut) << i;
    // The fields themselves, on purpose: a cell left out is stored as one hit taken, and each
    // cell's animation hangs on its TagObject.
    EXPECT_EQ(cells[i]->TagFloat, leftOut ? 1.0f : 0.0f) << i;
    EXPECT_NE(cells[i]->TagObject, nullptr) << "every cell gets an animation: " << i;
  }
  Form->CompleteLevel();
  // The formation's width is settled when a level loads, so the window is widened between the
  // levels; cells hidden earlier must come back with their count reset.
  Form->SetClientSize(598, 335);
  Form->NextLevel();
  EXPECT_EQ(Form->EnemyDestroyedCount, 0);
  EXPECT_EQ(Form->EnemyList->Count(), kFormationCells);
  for (TControl* c : cells) EXPECT_TRUE(c->Visible());
}

TEST_F(Formation, ASaucerInFlightIsFreedWhenTheLevelEnds) {
  StartGame();
  // Spawning does not list a saucer, so it is added by hand; Explode lists its own sprite.
  Form->EnemyList->Add(Form->SpawnSaucer(kSaucerSpeed, 10, 10, 0));
  Form->FlyingSaucer = 1;
  Form->Explode(100, 100);
  // The count covers sprites made at run time, here the saucer and the blast, and not the 21
  // formation cells.
  EXPECT_EQ(Form->LevelSpriteCount(), 2);
  Form->CompleteLevel();
  Form->ClearLevel(true);
  EXPECT_EQ(Form->LevelSpriteCount(), 0);
  EXPECT_EQ(Form->EnemyList, nullptr);
  // Sprites made at run time have no name, while the scene's own controls do, so an empty name
  // reveals one left behind.
  for (TControl* c : Form->Root->Children())
    EXPECT_NE(c->Name, "") << "no run-time sprite is left in the scene";
  // Cells and walls belong to the scene and are used again by the next level, so a release must
  // leave them in place.
  EXPECT_EQ(Form->Enemies->ControlCollection().size(), 21u);
  EXPECT_EQ(Form->WallLayout->ControlCollection().size(), 4u);
  for (TControl* w : Form->WallLayout->ControlCollection()) EXPECT_EQ(w->Parent(), Form->WallLayout);
  // A second release does nothing.
  Form->ClearLevel(false);
  // On a loaded level, passing false also drops the player's record. Here the level is already
  // released, so the call ends without touching it.
  EXPECT_NE(Form->PlayerData, nullptr);
}

TEST_F(Formation, NextLevelKeepsTheRecordAndANewGameStartsFresh) {
  StartGame();
  // Each value differs from a new game's (0, 3 and 3), so a reset would be noticed at either step.
  Form->PlayerData->Score = 4200;
  Form->PlayerData->Lives = 2;
  Form->PlayerData->Health = 1;
  Form->CompleteLevel();
  Form->LevelCompleteFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->PlayerData->Level, 2);
  EXPECT_EQ(Form->PlayerData->Score, 4200);
  EXPECT_EQ(Form->PlayerData->Lives, 2);
  EXPECT_EQ(Form->PlayerData->Health, 1);
  Form->EndGame();
  Form->GameOverFramePlayAgainBTNClick(nullptr);
  // Play Again drops the old record at once; a new one appears only when the instructions are
  // left.
  EXPECT_EQ(Form->PlayerData, nullptr);
  Form->InstructionsFrameContinueBTNClick(nullptr);
  EXPECT_EQ(Form->PlayerData->Level, 1);
  EXPECT_EQ(Form->PlayerData->Score, 0);
  EXPECT_EQ(Form->PlayerData->Lives, 3);
  EXPECT_EQ(Form->PlayerData->Health, 3);
  EXPECT_EQ(Form->ScoreLBL->Text, "0");
}

TEST_F(Formation, EveryLevelMakesExactly21DrawsForTheAlienKinds) {
  // Two generators with the same seed: one drives the game, the other is advanced by hand through
  // the 21 draws expected.
  TRandom a(99), b(99);
  Random = a;
  StartGame();
  for (int i = 0; i < kFormationCells; ++i) b.Random(3);
  // Equal next values show that both generators are at the same step. The large range makes a
  // chance match unlikely, and one draw more or fewer would shift all later random results for a
  // given seed.
  EXPECT_EQ(Random.Random(1000000), b.Random(1000000));
}

// ---------------------------------------------------------------- pools and spawners

using Pools = GameFixture;

TEST_F(Pools, ReusedRectanglesKeepTheirAnimationOrInnerPicture) {
  StartGame();
  TRectangle* e = Form->SpawnExplosion(50, 50, 0);
  TBitmapListAnimation* animation = SpriteAnimation(*e);
  ASSERT_NE(animation, nullptr);
  Form->ReturnToPool(*Form->ExplosionPool, e);
  EXPECT_EQ(e->Parent(), nullptr);
  TRectangle* again = Form->SpawnExplosion(80, 80, 0);
  // The same pointer proves that the rectangle came from the pool and was not created anew.
  EXPECT_EQ(again, e);
  EXPECT_EQ(SpriteAnimation(*again), animation);
  // The left edge is put 37.5 before the given X, so 80 gives 42.5; a reused rectangle must not
  // keep its old place.
  EXPECT_EQ(again->Position.X, 80 - 37.5f);

  TRectangle* c = Form->SpawnCollectible(10, 20);
  TRectangle* inner = BonusPicture(*c);
  ASSERT_NE(inner, nullptr);
  // The inner picture turns against its holder, so the two angles add up to a full circle and it
  // stays upright: a holder at 90 has its picture at 270.
  EXPECT_FLOAT_EQ(inner->RotationAngle, 360 - c->RotationAngle);
  Form->ReturnToPool(*Form->CollectPool, c);
  EXPECT_EQ(Form->SpawnCollectible(30, 40), c);
  EXPECT_EQ(BonusPicture(*c), inner);
  // One explosion and one bonus are in use; taking each from its pool a second time must not count
  // it twice.
  EXPECT_EQ(Form->LevelSpriteCount(), 2);
}

TEST_F(Pools, FireShotObeysTheIntervalAndOneShotInFlight) {
  StartGame();
  auto& p = *Form->PlayerData;
  // The order matters: 5 is refused and leaves the list empty, then 6 fires and leaves the shot
  // that the last check needs in flight.
  struct Case {
    int interval;
    bool fires;
  } cases[] = {{5, false}, {6, true}};
  for (const auto& c : cases) {
    p.FireInterval = c.interval;
    Form->FireShot();
    EXPECT_EQ(Form->ProjList->Count(), c.fires ? 1 : 0) << "FireInterval " << c.interval;
  }
  EXPECT_EQ(p.FireInterval, 0);
  // Well past the threshold of 6, so only the shot already in flight can hold this one back.
  p.FireInterval = 10;
  Form->FireShot();
  EXPECT_EQ(Form->ProjList->Count(), 1) << "one shot in flight at most";
}

TEST_F(Pools, ASaucerFlyingRightIsMirroredExactlyOnce) {
  StartGame();
  const TBitmap& picture = Form->Enemy->Fill.Bitmap.Bitmap;
  TBitmap mirrored = picture;
  mirrored.FlipHorizontal();
  const int w = picture.PixelWidth();
  // Find a column that differs when mirrored, so the check can fail.
  int x = 0, y = picture.PixelHeight() / 2;
  while (x < w && picture.PixelAt(x, y) == mirrored.PixelAt(x, y)) ++x;
  // If no column differed, x would equal the width and the pixel checks below would read outside
  // the picture.
  ASSERT_LT(x, w) << "the saucer picture should not be symmetric";
  TRectangle* s = Form->SpawnSaucer(kSaucerSpeed, 0, 0, 0);
  EXPECT_EQ(s->Fill.Bitmap.Bitmap.PixelAt(x, y), mirrored.PixelAt(x, y));
  // The pooled saucer still holds its mirrored picture. Flipping that again on reuse would restore
  // the original, which is what the next check would catch.
  Form->ReturnToPool(*Form->EnemyPool, s);
  TRectangle* again = Form->SpawnSaucer(kSaucerSpeed, 0, 0, 0);
  ASSERT_EQ(again, s);
  EXPECT_EQ(again->Fill.Bitmap.Bitmap.PixelAt(x, y), mirrored.PixelAt(x, y));
  Form->ReturnToPool(*Form->EnemyPool, again);
  // A negative speed flies left and needs the picture as drawn, so the reused rectangle must lose
  // its mirrored one.
  EXPECT_EQ(Form->SpawnSaucer(-kSaucerSpeed, 0, 0, 0)->Fill.Bitmap.Bitmap.PixelAt(x, y),
            picture.PixelAt(x, y));
  EXPECT_EQ(picture.PixelAt(x, y), Form->Enemy->Fill.Bitmap.Bitmap.PixelAt(x, y)) << "template untouched";
}

}  // namespace
}  // namespace qi::test
