// The menus' page drawing: the car and track pictures, the page background, best times, the
// lobby's picture and status line, the credits, the car carousel and the screen corners. These
// draw only; the page step (page_step.h) calls them in the order the picture is built.
#pragma once
#include <cstdint>

// On a car page just entered, or at the swap point of a car change: the car picture's image
// becomes the chosen car's.
void SwapCarPicture(int32_t slot);
// The track picture's image becomes the chosen track's; the swap asked for is done.
void SwapTrackPicture();
// The page background redrawn when asked for (and the best times on their page), then the
// backdrop, logo, credits logos, the background's rectangle, the car page's pictures and
// carousel and the track picture.
void DrawMenuPage(int32_t slot);
// The lobby's picture in the page buffer: its heading and the human players' cars and names.
void DrawLobby();
// The lobby's status line over it (a text too wide takes two rows); the log gets a line when the
// text changes.
void DrawLobbyStatus(const char* text);
// The four corner sprites, once the intro is over.
void DrawMenuCorners();
void RedrawMenuPage();
void DrawBestTimes();
// "%.2d:%.2d:%.2d" of minutes, seconds, hundredths in a static buffer the next call overwrites.
const char* FormatBestTime(double seconds);
struct LobbyPlace { int16_t dx, dy; };
constexpr int LOBBY_MAX_PLAYERS = 8;
extern const LobbyPlace LobbyLayout[LOBBY_MAX_PLAYERS + 1][LOBBY_MAX_PLAYERS];
struct CreditsStep { int16_t role, name[3]; };
constexpr int CREDITS_STEPS = 17;
extern const CreditsStep CreditsSequence[CREDITS_STEPS];
extern const char* const CreditsNames[18];
extern const int32_t TrackPictureOffsets[7];
// The carousel's cars of a car page in drawing order (all at y 380); their count, 3 or 4.
struct CarouselDraw { int32_t model, yawStep; double zoom; int32_t x; };
int MenuCarouselDraws(int32_t slot, CarouselDraw out[4]);
