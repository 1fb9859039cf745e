// Placeholder bodies: the resource manager follows.
#include "platform/chip/zephapi.h"

uint32_t ZephapiOpenChannel(uint32_t) { return 0; }
uint32_t ZephapiCloseChannel(uint32_t) { return 0; }
uint32_t ZephapiDmaSelector() { return kZephapiDmaSelector; }
uint32_t ZephapiReadValue(uint32_t) { return 0; }
uint32_t ZephapiWriteValue(uint32_t, uint32_t) { return 1; }
void zephapiFailOpen(bool) {}
uint32_t zephapiAgpValue(uint32_t) { return 0; }
