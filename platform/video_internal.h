// Inside the layer only: what the main thread's event loop (main_window.cpp) and the cover windows
// (cover_window.cpp) share.
#pragma once

#include "platform/main_window.h"

#include <SDL.h>

struct _XDisplay;

namespace Zorva::Platform {

// SDL's X connection and the X window of one of its windows; false when the window is not an X11
// one (natively on Wayland).
bool X11Handles(SDL_Window* window, ::_XDisplay*& display, unsigned long& xwindow);

// The program's icon on a window (nothing when none was set). Main thread.
void ApplyProgramIcon(SDL_Window* window);

// True on the thread that started the video (the main thread).
bool OnVideoThread();
void MarkVideoThread();

// Wakes the event loop without an event for the program: it then carries out the queued requests.
void WakeEventLoop();

// A thread of the layer listens, on a connection of its own, for the server's notices that the
// display layout changed or that some window was mapped or restacked, and wakes the event loop.
// (SDL's connection does not pass on every layout notice.) Started and stopped with the video.
void StartDesktopWatch();
void StopDesktopWatch();
// Main thread: what the watch has seen since the last call.
struct DesktopNews {
    bool layout = false;   // displays added, removed, moved or resized
    bool stacking = false; // a window was mapped, moved or restacked
};
DesktopNews TakeDesktopNews();

// Main thread: the cover windows' share of the event loop.
bool IsCoverWindow(Uint32 windowId);
void HandleCoverWindowEvent(const SDL_WindowEvent& event);
// Raises the cover windows over any other window that came above them.
void KeepCoversOnTop();

} // namespace Zorva::Platform
