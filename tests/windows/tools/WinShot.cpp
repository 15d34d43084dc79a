// Saves what the screen shows of a window's client area as PNG, for the checks and screenshots
// made under Wine: qi_winshot OUT.png [TITLE]  (TITLE defaults to "Quorple Invader").
// Prints the picture's size and how many distinct colours it holds; exits 1 when there is no such
// window or nothing could be read.
// qi_winshot --minimise [TITLE] and qi_winshot --restore [TITLE] do to the window what its title
// bar's button and the taskbar do, through the system rather than a window manager.
#include <windows.h>

#define SDL_MAIN_HANDLED  // an ordinary console program
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qi_winshot OUT.png|--minimise|--restore [TITLE]\n");
    return 2;
  }
  const std::string title = argc > 2 ? argv[2] : "Quorple Invader";
  const HWND window = FindWindowA(nullptr, title.c_str());
  if (!window) {
    std::fprintf(stderr, "qi_winshot: no window titled %s\n", title.c_str());
    return 1;
  }
  const std::string action = argv[1];
  if (action == "--minimise") {
    ShowWindow(window, SW_MINIMIZE);
    return IsIconic(window) ? 0 : 1;
  }
  if (action == "--restore") {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return IsIconic(window) ? 1 : 0;
  }
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return 1;

  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * h);
  const int rows = GetDIBits(memory, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != h) return 1;

  std::set<Uint32> colours;
  for (Uint32& p : pixels) {
    p |= 0xff000000u;
    if (colours.size() < 100000) colours.insert(p);
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  const bool saved = surface && IMG_SavePNG(surface, argv[1]) == 0;
  SDL_FreeSurface(surface);
  std::printf("%dx%d %zu colours\n", w, h, colours.size());
  return saved ? 0 : 1;
}
