// The network notices go out with the next car-state send. netNotice/noticePlayer hold the one
// being sent; a notice raised while one is pending waits in a short queue and follows the next
// send, so two quits in one frame both reach the peers. Every writer goes through PostNetNotice.
#pragma once
#include <cstdint>

// A notice's code, as the race and its car-state message carry it (0: none).
enum NetNoticeCode : int32_t {
  NET_NOTICE_ELIMINATION = 3,    // the host eliminated a car in a pursuit (the player named)
  NET_NOTICE_HOST_QUIT = 100,    // the host has quit: the race ends for everyone
  NET_NOTICE_HOST_RESTART = 101, // the host restarts the race
  NET_NOTICE_PLAYER_QUIT = 102,  // a player has quit (the player named)
};

// Raises a notice (player in this machine's numbering). The same code and player already
// pending or queued is not queued twice (a host repeats one notice in every car it sends).
void PostNetNotice(int32_t code, int32_t player);
// After a send: the pending notice went out; the next queued one (if any) becomes pending.
void NetNoticeSent();
// Clears the pending notice and the queue (a new race, a new game).
void ClearNetNotices();
// Notices waiting behind the pending one.
int32_t NetNoticesQueued();

// The notices' texts per language (the race's order: English, German, Italian, Spanish, Swedish,
// French): a player's quit (a format taking the player's name), the host's quit, the host's
// restart.
extern const char* const kNetNoticeTexts[6][3];
// What a client shows of the host's quit, in a language 0..5: THE HOST DROPPED THIS MACHINE
// when the transport said the host dropped it (it had been stopped or starved), else the quit.
const char* NetHostQuitText(int32_t language);
