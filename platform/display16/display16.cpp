// Placeholder bodies: the display driver follows.
#include "platform/display16/display16.h"

GlobalDeviceRecord* display16Open(const Display16Config&) { return nullptr; }
void display16Close() {}
GlobalDeviceRecord* display16Record() { return nullptr; }
uint32_t display16RecordAddress() { return 0; }
bool display16SetMode(uint32_t, uint32_t, uint32_t) { return false; }
void display16SetRefresh(uint32_t) {}
void display16FillVmiData() {}
void display16SetPalette(uint32_t, uint32_t, const uint32_t*) {}
int display16EscapeCount() { return 0; }
void display16DisturbObjects() {}
void display16LoseD3dState() {}
void display16ArmDriverNotifier(uint64_t) {}
