// The menus' page drawing: the page update, best times, the lobby's places, the credits and the
// car carousel.
#pragma once
#include <cstdint>

void MenuPageUpdate();
void RedrawMenuPage();
void DrawBestTimes();
// Clears the back buffer, draws the loading text of the language in use and presents it.
void DrawLoadingText();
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
