// The X window system behind the SDL backend: what it does to our windows without SDL's knowledge.
// Another program may destroy one of them (a window manager's kill, xdotool windowclose) or end the
// connection to the server (xkill, the server going away). Xlib's own answer to either is exit(1),
// and SDL's shut-down on a dead connection then waits for ever. Watched windows instead count as
// lost: the backend treats that as the user closing them, and nothing touches a lost window (nor,
// once the connection is gone, SDL's video) again. Off X11 (or without SDL) nothing is ever lost.
#pragma once

namespace win32x11 {
// After each start of SDL's video: hooks Xlib's error handlers (when the driver is X11), so that a
// lost connection never runs SDL's shut-down on it.
void hookVideo();
// Starts watching an SDL window (SDL_Window*); with it, a lost connection lets the program go on.
void watch(void* sdlWindow);
// Every SDL event the program takes (SDL_Event*): the server's word that the X window SDL shows
// for a watched window was destroyed marks it lost (not an X window SDL replaced).
void offerEvent(const void* sdlEvent);
// Follows each watched window to its present X window (SDL makes a new one for some renderers).
void refresh();
// Stops watching it (it is being destroyed; a lost one stays watched, as SDL keeps it).
void forget(const void* sdlWindow);
// The window was destroyed by another program, or the connection to the server is gone.
bool lost(const void* sdlWindow);
// The connection to the X server is gone: no SDL video call may be made any more.
bool displayGone();
// Something was lost in this run: SDL's shut-down would wait on it.
bool anyLost();
// Tests: what the error hooks do when Xlib reports the window destroyed (by its SDL window) or the
// connection gone.
void simulateWindowDestroyed(const void* sdlWindow);
void simulateDisplayGone();
// Tests: a watched window stands for the X window xid, as on the X11 driver (the server's events
// about xid then concern it).
void simulateX11Window(const void* sdlWindow, unsigned long xid);
// Tests: forgets every loss and watched window.
void reset();
}  // namespace win32x11
