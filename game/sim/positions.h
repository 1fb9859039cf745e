// Race order, the race times shown on screen and the five-slot queue of blinking HUD texts.
#pragma once
#include <cstdint>

struct HudMessage {
  int32_t active;
  char text[100];
  int32_t duration;     // ticks; freed when the age exceeds it
  int32_t blinkPeriod;  // ticks shown, then ticks hidden
  int32_t age;
  int32_t viewport;     // -1 whole screen, 0 or 1
};
constexpr int HUD_MESSAGES = 5;

// The queue block (the loader allocates it with the race; null until then).
extern HudMessage* HudMessages;

void RankCars();
void UpdateRaceTimes();
const char* FormatRaceTime(double seconds);
int32_t PostHudMessage(const char* text, int32_t duration, int32_t period, int32_t viewport);
void AgeHudMessages();
void DrawHudMessages();
// Whether a message shows at its age: period ticks shown, then period ticks hidden.
bool HudMessageVisible(const HudMessage& m);
