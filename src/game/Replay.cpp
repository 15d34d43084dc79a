/*
 * Turns a game into the bytes of a recording and back. While a game runs, the recorder gathers
 * ticks with equal controls into a run, and writes that run out before any other entry so the
 * order of play is kept; finishing adds the totals and a checksum over everything before it.
 * ReadReplay walks the same layout front to back and throws TReplayError at the first fault, and
 * WriteReplay rebuilds the bytes from a TReplay with the recorder's own helpers. Writer and reader
 * mirror each other field by field, so a change to one needs the same change in the other.
 */
#include "game/Replay.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/Scene.h"

namespace qi {

namespace {

// Eight separate characters with no closing null, so sizeof gives exactly the bytes written and
// compared.
constexpr char kMagic[8] = {'Q', 'I', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::size_t kCrcBytes = 4;
constexpr std::uint8_t kFlagMovingLeft = 0x01;
constexpr std::size_t kInitialRoom = 64 * 1024;  // about an hour of lively play

// The smallest playfield a recording may name: no game is played in less. A desktop window is held
// at the design size, and a page smaller than the narrow screen and the design height is drawn
// scaled down instead. A pixel of slack covers the rounding of a window's size scaled that way.
constexpr float kMinReplayWidth = kNarrowFieldWidth - 1;
constexpr float kMinReplayHeight = kDesignHeight - 1;

// These bits share a byte with TReplayOp::Ticks (0x10), so they have to stay within the low three.
// Left and fire together give 1 | 4 = 5, and the entry's byte is 0x15.
constexpr std::uint8_t kLeftBit = 1, kRightBit = 2, kFireBit = 4;

std::uint8_t InputBits(const TTickInput& input) {
  return static_cast<std::uint8_t>((input.LeftButtonDown ? kLeftBit : 0) | (input.RightButtonDown ? kRightBit : 0) |
                                   (input.FireButtonDown ? kFireBit : 0));
}

TTickInput InputFromBits(std::uint8_t bits) {
  return {(bits & kLeftBit) != 0, (bits & kRightBit) != 0, (bits & kFireBit) != 0};
}

void PutByte(std::string& out, std::uint8_t b) {
  out.push_back(static_cast<char>(b));
}

// Unsigned LEB128: seven bits a byte, lowest first.
void PutVarint(std::string& out, std::uint64_t v) {
  // The high bit says that more bytes follow. For 300 the first byte is 0x2C | 0x80 = 0xAC and the
  // rest, 300 >> 7 = 2, ends it as 0x02; zero still takes one byte.
  while (v >= 0x80) {
    PutByte(out, static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  PutByte(out, static_cast<std::uint8_t>(v));
}

void PutU32(std::string& out, std::uint32_t v) {
  // Lowest byte first by shifting, so the bytes are the same whatever the machine's own byte
  // order.
  for (int i = 0; i < 4; ++i) PutByte(out, static_cast<std::uint8_t>(v >> (8 * i)));
}

// A float's bits as they are (std::bit_cast is missing from some standard libraries still in use,
// the browser build's among them).
std::uint32_t FloatBits(float f) {
  static_assert(sizeof(float) == sizeof(std::uint32_t));
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float FloatFromBits(std::uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void PutFloat(std::string& out, float f) {
  PutU32(out, FloatBits(f));
}

// Scores are stored as unsigned; a negative one (never reached in play) keeps its bits.
std::uint64_t ScoreBits(std::int64_t score) {
  // A score of -1 becomes the largest 64-bit value, ten bytes as a varint, and the cast in
  // ReadReplay turns it back into -1.
  return static_cast<std::uint64_t>(score);
}

// ReadReplay takes these fields in exactly this order. The format byte comes right after the
// magic, so it can be judged before anything whose layout depends on it.
void PutHeader(std::string& out, std::uint8_t rules, const TRandomState& random, float width, float height,
               bool movingLeft) {
  out.append(kMagic, sizeof kMagic);
  PutByte(out, kReplayFormat);
  PutByte(out, rules);
  PutByte(out, movingLeft ? kFlagMovingLeft : 0);
  PutVarint(out, random.Seed);
  PutVarint(out, random.Draws);
  PutFloat(out, width);
  PutFloat(out, height);
}

void PutEnd(std::string& out, TReplayEnding ending, std::int64_t score, std::uint64_t ticks, std::uint64_t draws) {
  PutByte(out, static_cast<std::uint8_t>(TReplayOp::End));
  PutByte(out, static_cast<std::uint8_t>(ending));
  PutVarint(out, ScoreBits(score));
  PutVarint(out, ticks);
  PutVarint(out, draws);
  // The checksum is worked out before its own four bytes are appended, and covers all of out from
  // the magic on. So out must hold the whole recording and nothing else.
  PutU32(out, Crc32(out));
}

bool SanePlayfield(float width, float height) {
  return std::isfinite(width) && std::isfinite(height) && width >= kMinReplayWidth &&
         height >= kMinReplayHeight && width <= kMaxReplaySide && height <= kMaxReplaySide;
}

// Reads the body of a recording, front to back, with the place of every fault.
class TReplayReader {
 public:
  explicit TReplayReader(std::string_view bytes) : FBytes(bytes) {}

  std::size_t Pos() const { return FPos; }
  bool AtEnd() const { return FPos >= FBytes.size(); }

  // Varint and Float fetch their bytes through here, so this one bounds check covers every read
  // the class makes.
  std::uint8_t Byte(const char* what) {
    if (FPos >= FBytes.size()) Short(what);
    return static_cast<std::uint8_t>(FBytes[FPos++]);
  }

  std::uint64_t Varint(const char* what) {
    const std::size_t start = FPos;
    std::uint64_t v = 0;
    // Undoes PutVarint: 0xAC 0x02 gives 0x2C + (2 << 7) = 44 + 256 = 300. A tenth byte with its
    // high bit set is above 1 and so refused, which means the loop ends by then and the shift
    // never passes 63.
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = Byte(what);
      // The tenth byte may carry only the top bit; anything more does not fit 64 bits.
      if (shift == 63 && b > 1) Damaged(std::string(what) + " is too large", start);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }

  float Float(const char* what) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte(what)) << (8 * i);
    return FloatFromBits(v);
  }

  [[noreturn]] void Short(const char* what) const {
    throw TReplayError("The replay is cut short: it ends in " + std::string(what) + " (byte " +
                       std::to_string(FPos) + ").");
  }
  [[noreturn]] static void Damaged(const std::string& what, std::size_t at) {
    throw TReplayError("The replay is damaged: " + what + " (byte " + std::to_string(at) + ").");
  }

 private:
  std::string_view FBytes;
  std::size_t FPos = 0;
};

std::string PlayfieldText(float w, float h) {
  char text[64];
  std::snprintf(text, sizeof text, "%g x %g", static_cast<double>(w), static_cast<double>(h));
  std::string out = std::string("a playfield of ") + text;
  // A size that is not finite, or only too large, is named by its numbers alone.
  if (std::isfinite(w) && std::isfinite(h) && (w < kMinReplayWidth || h < kMinReplayHeight))
    out += ", smaller than any game is played in";
  return out;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  // Built once, on the first call: each entry is the effect of eight single-bit steps on one byte
  // value, so the loop below can take a whole byte at a time.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  // The start value and this last inversion cancel out for empty input, whose checksum is 0.
  return crc ^ 0xFFFFFFFFu;
}

TReplay ReadReplay(std::string_view bytes) {
  if (bytes.empty()) throw TReplayError("The replay is empty.");
  if (bytes.size() > kMaxReplayBytes)
    throw TReplayError("The replay is too large: " + std::to_string(bytes.size()) + " bytes, at most " +
                       std::to_string(kMaxReplayBytes) + ".");
  // The length is tested first, so memcmp cannot read past a shorter input.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw TReplayError("This is not a Quorple Invader replay.");

  TReplayReader in(bytes.substr(sizeof kMagic));
  // The reader counts from after the magic; adding its size back gives an offset into bytes
  // itself, which the checksum code below relies on for indexing.
  auto at = [&] { return sizeof kMagic + in.Pos(); };
  TReplay r;
  const std::uint8_t format = in.Byte("its header");
  if (format != kReplayFormat)
    throw TReplayError(format > kReplayFormat
                           ? "The replay was made by a newer version of the game (format " + std::to_string(format) +
                                 "; this version reads format " + std::to_string(kReplayFormat) + ")."
                           : "The replay has an unknown format (" + std::to_string(format) + ").");
  r.Rules = in.Byte("its header");
  if (r.Rules < kOldestReplayRules || r.Rules > kReplayRules)
    throw TReplayError("The replay was recorded under other rules of play (rules " + std::to_string(r.Rules) +
                       "; this version plays rules " + std::to_string(kOldestReplayRules) + " to " +
                       std::to_string(kReplayRules) + ").");
  const std::uint8_t flags = in.Byte("its header");
  // Any bit but the known one is refused instead of ignored: 0x03 leaves 0x02 after the mask. The
  // byte is already consumed, hence the step back by one.
  if (flags & ~kFlagMovingLeft) TReplayReader::Damaged("unknown flags in its header", at() - 1);
  r.FormationMovingLeft = (flags & kFlagMovingLeft) != 0;
  r.Random.Seed = in.Varint("its header");
  r.Random.Draws = in.Varint("its header");
  // The source is put there by drawing that many numbers (a few seconds for the limit); a run
  // draws about three million an hour, so no real recording comes near it.
  if (r.Random.Draws > kMaxReplayDraws) TReplayReader::Damaged("the random source's position is out of reach", at());
  r.Width = in.Float("its header");
  r.Height = in.Float("its header");
  if (!SanePlayfield(r.Width, r.Height)) TReplayReader::Damaged(PlayfieldText(r.Width, r.Height), at());

  std::uint64_t ticks = 0;
  for (;;) {
    const std::size_t entryAt = at();
    const std::uint8_t op = in.Byte("its list of events, before its end");
    TReplayStep step;
    // The mask drops the three control bits, so 0x10 to 0x17 all count as Ticks: 0x12 is a run
    // with only right held.
    if ((op & 0xF8) == static_cast<std::uint8_t>(TReplayOp::Ticks)) {
      step.Op = TReplayOp::Ticks;
      step.Input = InputFromBits(op & 0x07);
      const std::uint64_t count = in.Varint("a run of ticks");
      // A run of zero is never written by the recorder, and a larger count would not fit the
      // step's 32-bit Count.
      if (count == 0 || count > UINT32_MAX) TReplayReader::Damaged("a run of " + std::to_string(count) + " ticks", entryAt);
      ticks += count;
      // Checked after each run, so the sum stays near the limit of 2,400,000 and cannot wrap
      // before it is compared.
      if (ticks > kMaxReplayTicks) TReplayReader::Damaged("more ticks than any game lasts", entryAt);
      step.Count = static_cast<std::uint32_t>(count);
      r.Steps.push_back(step);
      continue;
    }
    // An unknown byte may be cast too, since the enum has a fixed underlying type; it then falls
    // to the default case.
    step.Op = static_cast<TReplayOp>(op);
    switch (step.Op) {
      case TReplayOp::NextLevel:
      case TReplayOp::SkipLevel:
      case TReplayOp::FireTap:
      case TReplayOp::ProtectionStep:
      case TReplayOp::Pause:
      case TReplayOp::Resume:
      case TReplayOp::Background:
      case TReplayOp::Foreground:
      case TReplayOp::ExitAsked:
        break;
      case TReplayOp::Resize:
        step.Width = in.Float("a change of size");
        step.Height = in.Float("a change of size");
        if (!SanePlayfield(step.Width, step.Height))
          TReplayReader::Damaged(PlayfieldText(step.Width, step.Height), entryAt);
        break;
      case TReplayOp::Turn:
        step.Value = in.Byte("a turn of the screen");
        if (step.Value > 3) TReplayReader::Damaged("an unknown orientation", entryAt);
        break;
      case TReplayOp::ExitAnswered:
        step.Value = in.Byte("an answer");
        if (step.Value > 1) TReplayReader::Damaged("an unknown answer", entryAt);
        break;
      // End is the only way out of the loop without an exception. A recording that lacks it runs
      // out of bytes and is reported as cut short.
      case TReplayOp::End: {
        const std::uint8_t ending = in.Byte("its end");
        if (ending > 1) TReplayReader::Damaged("an unknown ending", entryAt);
        r.Ending = static_cast<TReplayEnding>(ending);
        r.Score = static_cast<std::int64_t>(in.Varint("its end"));
        r.Ticks = in.Varint("its end");
        r.EndDraws = in.Varint("its end");
        if (r.Ticks != ticks)
          TReplayReader::Damaged("it counts " + std::to_string(r.Ticks) + " ticks but holds " + std::to_string(ticks),
                                 entryAt);
        // Both the offset of the stored checksum and the number of bytes it covers. Exactly four
        // bytes must follow, so the loop below stays within bounds.
        const std::size_t body = at();
        if (bytes.size() < body + kCrcBytes) in.Short("its checksum");
        if (bytes.size() > body + kCrcBytes)
          TReplayReader::Damaged("bytes follow its end", body + kCrcBytes);
        std::uint32_t stored = 0;
        for (std::size_t i = 0; i < kCrcBytes; ++i)
          stored |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[body + i])) << (8 * i);
        if (stored != Crc32(bytes.substr(0, body)))
          throw TReplayError("The replay is damaged: its checksum does not match its contents.");
        return r;
      }
      default:
        TReplayReader::Damaged("an unknown entry " + std::to_string(op), entryAt);
    }
    // Reached by the events other than End, which has returned by now, so Steps never holds an End
    // entry.
    r.Steps.push_back(step);
  }
}

// The tick total is written as given, not summed from Steps: a replay put together by hand needs a
// matching Ticks, or ReadReplay refuses the result.
std::string WriteReplay(const TReplay& replay) {
  std::string out;
  PutHeader(out, replay.Rules, replay.Random, replay.Width, replay.Height, replay.FormationMovingLeft);
  for (const TReplayStep& s : replay.Steps) {
    if (s.Op == TReplayOp::Ticks) {
      PutByte(out, static_cast<std::uint8_t>(static_cast<std::uint8_t>(TReplayOp::Ticks) | InputBits(s.Input)));
      PutVarint(out, s.Count);
      continue;
    }
    PutByte(out, static_cast<std::uint8_t>(s.Op));
    if (s.Op == TReplayOp::Resize) {
      PutFloat(out, s.Width);
      PutFloat(out, s.Height);
    } else if (s.Op == TReplayOp::Turn || s.Op == TReplayOp::ExitAnswered) {
      PutByte(out, s.Value);
    }
  }
  PutEnd(out, replay.Ending, replay.Score, replay.Ticks, replay.EndDraws);
  return out;
}

// --- recording

void TReplayRecorder::Begin(const TRandomState& random, float width, float height, bool formationMovingLeft) {
  // Starting again drops whatever was recorded before, including a finished recording that was not
  // taken.
  FBytes.clear();
  if (FBytes.capacity() < kInitialRoom) FBytes.reserve(kInitialRoom);
  PutHeader(FBytes, kReplayRules, random, width, height, formationMovingLeft);
  FActive = true;
  FFinished = false;
  // With the count at zero, Tick ignores the old FRunInput, so that needs no reset.
  FRunCount = 0;
  FTicks = 0;
}

// Called by Tick when the controls change and before every other entry. Three ticks with nothing
// held and then two with left held come out as 0x10 3, 0x11 2. With no run pending it writes
// nothing, so events in a row are fine.
void TReplayRecorder::FlushRun() {
  if (FRunCount == 0) return;
  PutByte(FBytes, static_cast<std::uint8_t>(static_cast<std::uint8_t>(TReplayOp::Ticks) | InputBits(FRunInput)));
  PutVarint(FBytes, FRunCount);
  FRunCount = 0;
}

void TReplayRecorder::Event(TReplayOp op, std::uint8_t value) {
  if (!FActive) return;
  FlushRun();
  PutByte(FBytes, static_cast<std::uint8_t>(op));
  // The value is dropped for other events. This pair has to match the cases where ReadReplay
  // expects a byte, or the reader would take the value for the next entry.
  if (op == TReplayOp::Turn || op == TReplayOp::ExitAnswered) PutByte(FBytes, value);
}

void TReplayRecorder::Resize(float width, float height) {
  if (!FActive) return;
  FlushRun();
  PutByte(FBytes, static_cast<std::uint8_t>(TReplayOp::Resize));
  PutFloat(FBytes, width);
  PutFloat(FBytes, height);
}

// The last run goes out before the totals, or the reader would find fewer ticks than FTicks
// claims. A second call does nothing, and later ticks and events are ignored until Begin.
void TReplayRecorder::Finish(TReplayEnding ending, std::int64_t score, std::uint64_t draws) {
  if (!FActive) return;
  FlushRun();
  PutEnd(FBytes, ending, score, FTicks, draws);
  FActive = false;
  FFinished = true;
}

std::string TReplayRecorder::Take() {
  if (!FFinished) return {};
  // Cleared so that a second call returns an empty string.
  FFinished = false;
  std::string out = FBytes;  // the room stays for the next game
  FBytes.clear();
  return out;
}

}  // namespace qi
