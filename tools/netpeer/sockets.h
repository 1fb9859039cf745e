// What netpeer's raw members share: a connection to ADDR:PORT, whole sends, the clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A connected stream socket, or -1.
int peerConnect(const std::string& where);
// Sends all of it (blocking); false when the connection failed.
bool peerSendAll(int fd, const std::vector<uint8_t>& bytes);
// Milliseconds of a steady clock.
uint64_t peerNowMs();
