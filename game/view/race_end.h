// The end of a race: the pause menu and confirm box, the results pages with the championship end
// pages and the end-of-race bookkeeping (ghost save, championship progress, the record's save).
#pragma once
#include <cstdint>

#include "game/state/race_setup.h"
#include "game/state/records.h"

// Texts by race language 0..5 (lower-case letters stand for the fonts' accented capitals).
enum PauseWord { PAUSE_CONTINUE, PAUSE_RESTART, PAUSE_QUIT, PAUSE_CD, PAUSE_DEFAULT, PAUSE_RANDOM, PAUSE_RETRY };
extern const char PauseMenuTexts[6][7][30];
extern const char ConfirmQuestions[6][2][30];  // restart, quit
enum ResultsWord { RES_TRACK_RESULTS, RES_TRACK_SCORE, RES_TOTAL_SCORE, RES_WAITING, RES_PLAY_AGAIN, RES_CONTINUE };
const char* ResultsText(int32_t language, ResultsWord word);
extern const char ResultsFooters[6][2][100];  // completed, advance
enum CongratsLine { CONG_HEADING, CONG_COMPLETED, CONG_CHAMPIONSHIP, CONG_FIRST, CONG_SECOND, CONG_THIRD, CONG_SCORE };
extern const char CongratsTexts[6][7][35];
extern const char CupNames[6][4][30];
extern const char NextCupTexts[6][40];
extern const char NotChampionTexts[6][2][35];
extern const char FailedTexts[6][2][50];
extern const char PointsTexts[6][15];
// The race language held to 0..5.
int32_t RaceTextLanguage();

// Points of a finish place: 10, 7, 5, 3, 2, 1 for places 1..6, 0 for any other (7, 8, or 0 for a
// car that never finished).
int32_t PlacePoints(int32_t place);
// The next race's grid slot of each of n cars: 6 - its finish place, counted by its rank among
// the places (places 1.. up, place 0 last, ties by car index) so that every car has its own slot;
// with seven or eight cars n - place, which keeps the field inside slots 0..n-1. Fewer than six
// cars start from the back slots (a four-car winner from slot 5, the last from slot 2).
void NextGridOrder(const CarRecord* cars, int32_t n, int32_t out[]);
// The last race number of a cup: 4 in cup 0, 5 in cup 1, 6 in cups 2 and 3.
int32_t LastRaceOfCup(int32_t cup);

// Championship standings (ranks 0 = leader): car and points (ChampionshipPoints + this race's).
extern int32_t standingCars[MAX_CARS];
extern int32_t standingPoints[MAX_CARS];
void ComputeStandings();
extern int32_t cupMusicStarted;  // the congratulations page started its CD track (0 at race start)

// Puts (initials, time) into a best-first table of five when it beats entry 5; the entry's index
// afterwards, or -1 when it did not get in.
int32_t InsertBestTime(BestTimeTable& table, const char* initials, double time);
// The best-time update of the results for one car (once per car and race).
void UpdateBestTimes(int32_t car);
extern int32_t bestTimesDone[2];  // cars 0 and 1: their update has run this race

void DrawPauseMenu();
void DrawConfirmBox();
void DrawRaceResults();
void DrawResultsHeader();
void RaceResults();
// The ghost save of RaceResults alone: in a time trial, a run faster than the track's stored ghost
// becomes its ghost.
void SaveRaceGhost();
int SaveRaceSetup();

// The best time in hundredths of the stored file when it holds a run of this track
// (GhostFileHoldsRun); -1 when there is no such file.
int32_t StoredGhostTime(const char* path, int32_t track);
