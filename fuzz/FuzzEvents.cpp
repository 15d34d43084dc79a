// SDL key and text events, in any order and with any key, modifier and text bytes, as the window
// turns them into key strokes for the form and typing for the name box.

#include <SDL.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

int CodePoints(const std::string& s) {
  int n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Checks the strokes the form hears: one of key code and character, and a key-up carrying the
// stroke its key-down brought. A key-up with no key-down before it (a key held while the window
// got the focus) is passed on as it translates.
class TRecordingHandler final : public qi::IWindowHandler {
 public:
  int Scancode = 0;  // of the event being handled
  std::map<int, std::pair<std::uint16_t, char16_t>> Down;

  void FormKeyDown(std::uint16_t& Key, char16_t& KeyChar, unsigned) override {
    QI_FUZZ_CHECK((Key == 0) != (KeyChar == 0));
    Down[Scancode] = {Key, KeyChar};
  }
  void FormKeyUp(std::uint16_t& Key, char16_t& KeyChar, unsigned) override {
    QI_FUZZ_CHECK((Key == 0) != (KeyChar == 0));
    if (auto it = Down.find(Scancode); it != Down.end())
      QI_FUZZ_CHECK(it->second == std::make_pair(Key, KeyChar));
  }
  void FormMouseMove(unsigned, float, float) override {}
  void FormResize() override {}
  void FormClose() override {}
  bool HandleAppEvent(qi::TApplicationEvent) override { return false; }
  void OrientationChanged() override {}
  void PadAction(qi::TPadAction) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qi::fuzz::TReader in(data, size);
  qi::TWindowRoot root;
  root.SetSize(598, 335);
  auto* edit = root.CreateComponent<qi::TEdit>();
  edit->SetParent(&root);
  edit->SetBounds(10, 10, 300, 40);

  qi::TApplication app;
  TRecordingHandler handler;
  app.SetRoot(&root);
  app.SetHandler(&handler);
  const std::uint8_t setup = in.Byte();
  if (setup & 1) app.SetFocus(edit);
  int answers = 0;
  if (setup & 2)
    app.Dialogs()->MessageDialog("Exit the game?", {qi::mrYes, qi::mrNo}, qi::mrYes,
                                 [&](qi::TModalResult) { ++answers; });

  while (!in.Empty()) {
    SDL_Event e{};
    const std::uint8_t kind = in.Byte() % 3;
    if (kind == 2) {
      e.type = SDL_TEXTINPUT;
      const std::string text = in.Bytes(SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
      std::memcpy(e.text.text, text.data(), text.size());
    } else {
      e.type = kind == 0 ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = kind == 0 ? SDL_PRESSED : SDL_RELEASED;
      e.key.repeat = in.Byte() & 1;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(in.U16() % SDL_NUM_SCANCODES);
      // Mostly real keys, sometimes anything at all.
      const std::uint32_t raw = in.U32();
      e.key.keysym.sym = (raw & 0x80000000u) ? static_cast<SDL_Keycode>(raw & 0x7FFFFFFF)
                                             : SDL_GetKeyFromScancode(e.key.keysym.scancode);
      e.key.keysym.mod = in.U16();
    }
    handler.Scancode = e.type == SDL_TEXTINPUT ? -1 : e.key.keysym.scancode;
    app.HandleEvent(e);
    if (e.type == SDL_KEYUP) handler.Down.erase(e.key.keysym.scancode);
    app.Dialogs()->CollectGarbage();

    const std::string text = edit->Text();
    QI_FUZZ_CHECK(ValidUtf8(text));
    const int length = CodePoints(text);
    QI_FUZZ_CHECK(edit->CaretPosition() >= 0 && edit->CaretPosition() <= length);
    QI_FUZZ_CHECK(edit->SelectionStart() >= 0 && edit->SelectionLength() >= 0);
    QI_FUZZ_CHECK(edit->SelectionStart() + edit->SelectionLength() <= length);
  }
  QI_FUZZ_CHECK(answers <= 1);
  app.SetHandler(nullptr);
  app.SetRoot(nullptr);
  return 0;
}
