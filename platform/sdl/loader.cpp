// SDL2 is loaded when a window or an audio device is first wanted, not when
// a program starts: the system's libSDL2 brings some fifty libraries with it
// (X11, Wayland, PulseAudio, ...), whose loading would cost a headless run or
// a command-line tool several milliseconds before its first instruction.
// Each SDL function the backends call stands here as a stub that looks the
// real one up in the library on its first call.
#include "platform/sdl/loader.h"

#include <dlfcn.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdarg>
#include <initializer_list>
#include <cstdio>

namespace pc {
namespace {

void* Library() {
  static void* const handle = [] {
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"}) {
      if (void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return h;
    }
    return static_cast<void*>(nullptr);
  }();
  return handle;
}

template <typename Fn>
Fn Lookup(const char* name) {
  void* const handle = Library();
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

}  // namespace

bool sdl_library_loaded() { return Library() != nullptr; }

}  // namespace pc

// The stubs keep SDL's own declarations (from SDL.h), so that a wrong one
// does not compile.
#define ZINDREL_SDL_STUB(ret, name, params, args)                               \
  extern "C" ret SDLCALL name params {                                          \
    static const auto real = pc::Lookup<decltype(&name)>(#name);                \
    return real args;                                                           \
  }

ZINDREL_SDL_STUB(int, SDL_Init, (Uint32 flags), (flags))
ZINDREL_SDL_STUB(int, SDL_InitSubSystem, (Uint32 flags), (flags))
ZINDREL_SDL_STUB(void, SDL_Quit, (void), ())
ZINDREL_SDL_STUB(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
ZINDREL_SDL_STUB(const char*, SDL_GetError, (void), ())
ZINDREL_SDL_STUB(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
ZINDREL_SDL_STUB(const char*, SDL_GetCurrentVideoDriver, (void), ())
ZINDREL_SDL_STUB(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
                 (title, x, y, w, h, flags))
ZINDREL_SDL_STUB(void, SDL_DestroyWindow, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ZINDREL_SDL_STUB(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
ZINDREL_SDL_STUB(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
                 (window, index, flags))
ZINDREL_SDL_STUB(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
ZINDREL_SDL_STUB(int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo* info), (renderer, info))
ZINDREL_SDL_STUB(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h))
ZINDREL_SDL_STUB(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
                 (renderer, r, g, b, a))
ZINDREL_SDL_STUB(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
ZINDREL_SDL_STUB(int, SDL_RenderCopy,
                 (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
                 (renderer, texture, srcrect, dstrect))
ZINDREL_SDL_STUB(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
ZINDREL_SDL_STUB(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
                 (renderer, format, access, w, h))
ZINDREL_SDL_STUB(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
ZINDREL_SDL_STUB(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode),
                 (texture, scaleMode))
ZINDREL_SDL_STUB(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
                 (texture, rect, pixels, pitch))
ZINDREL_SDL_STUB(void*, SDL_GL_GetProcAddress, (const char* proc), (proc))
ZINDREL_SDL_STUB(int, SDL_PollEvent, (SDL_Event * event), (event))
ZINDREL_SDL_STUB(int, SDL_PeepEvents,
                 (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType),
                 (events, numevents, action, minType, maxType))
ZINDREL_SDL_STUB(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),
                 (window, rects, numrects))
ZINDREL_SDL_STUB(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
ZINDREL_SDL_STUB(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
ZINDREL_SDL_STUB(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))
ZINDREL_SDL_STUB(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
ZINDREL_SDL_STUB(void, SDL_ShowWindow, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(void, SDL_RaiseWindow, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
ZINDREL_SDL_STUB(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
ZINDREL_SDL_STUB(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
ZINDREL_SDL_STUB(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
ZINDREL_SDL_STUB(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZINDREL_SDL_STUB(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZINDREL_SDL_STUB(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info))
ZINDREL_SDL_STUB(int, SDL_RenderSetViewport, (SDL_Renderer * renderer, const SDL_Rect* rect), (renderer, rect))
ZINDREL_SDL_STUB(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
ZINDREL_SDL_STUB(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller))
ZINDREL_SDL_STUB(void, SDL_GameControllerUpdate, (void), ())
ZINDREL_SDL_STUB(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller),
                 (gamecontroller))
ZINDREL_SDL_STUB(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick))
ZINDREL_SDL_STUB(int, SDL_JoystickAttachVirtual, (SDL_JoystickType type, int naxes, int nbuttons, int nhats),
                 (type, naxes, nbuttons, nhats))
ZINDREL_SDL_STUB(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index))
ZINDREL_SDL_STUB(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))
ZINDREL_SDL_STUB(int, SDL_JoystickSetVirtualAxis, (SDL_Joystick * joystick, int axis, Sint16 value),
                 (joystick, axis, value))
ZINDREL_SDL_STUB(int, SDL_JoystickSetVirtualButton, (SDL_Joystick * joystick, int button, Uint8 value),
                 (joystick, button, value))
ZINDREL_SDL_STUB(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                 (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                  int allowed_changes),
                 (device, iscapture, desired, obtained, allowed_changes))
ZINDREL_SDL_STUB(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
ZINDREL_SDL_STUB(void, SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))
ZINDREL_SDL_STUB(void, SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))
ZINDREL_SDL_STUB(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))

// The one with a variable argument list: formatted here, passed on whole.
extern "C" int SDLCALL SDL_SetError(SDL_PRINTF_FORMAT_STRING const char* fmt, ...) {
  static const auto real = pc::Lookup<int (*)(const char*, ...)>("SDL_SetError");
  char text[512];
  std::va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return real ? real("%s", text) : -1;
}
