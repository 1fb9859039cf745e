// The end-of-race texts, points, standings and best-time tables. Apart from the drawing so that
// tests linking their own drawing or bookkeeping still get the tables.
#include <algorithm>
#include <cstring>

#include "game/flow/race_end.h"
#include "game/flow/race_start.h"
#include "game/flow/race_state.h"
#include "game/sim/race_step.h"

// The first index is the language, in the order given for raceLanguage, and the second the menu
// item. A text has at most 29 characters plus its terminator.
const char PauseMenuTexts[6][7][30] = {
    {"CONTINUE", "RESTART", "QUIT", "CD TRACK", "DEFAULT", "RANDOM", "RETRY"},
    {"WEITER", "NEUSTART", "BEENDEN", "CD-TITEL", "NORMAL", "ZUFbLLIG", "NOCHMAL"},
    {"CONTINUA", "RIAVVIA", "ESCI", "BRANO CD", "PREDEF.", "A CASO", "RIPROVA"},
    {"CONTINUAR", "REINICIAR", "SALIR", "PISTA CD", "POR DEF.", "ALEATORIO", "REINTENTAR"},
    {"FORTSbTT", "STARTA OM", "AVSLUTA", "CD-SPaR", "STANDARD", "SLUMP", "NYTT FcRScK"},
    {"CONTINUER", "REDEMARRER", "QUITTER", "PISTE CD ", "DEFAUT", "ALEATOIRE", "REESSAYER"}};

// Column 0 asks about a restart and column 1 about quitting. The letters in brackets differ by
// language, so a new translation needs its own pair.
const char ConfirmQuestions[6][2][30] = {{"RESTART? (Y/N)", "QUIT? (Y/N)"},
                                         {"NEUSTART? (J/N)", "BEENDEN? (J/N)"},
                                         {"RIAVVIA? (S/N)", "ESCI? (S/N)"},
                                         {"iREINICIAR? (S/N)", "iSALIR? (S/N)"},
                                         {"STARTA OM? (J/N)", "AVSLUTA? (J/N)"},
                                         {"REDEMARRER? (O/N)", "QUITTER? (O/N)"}};

namespace {
// One record per language: four 30-byte titles, a 45-byte and a 50-byte line.
struct ResultsRecord {
  char trackResults[30], trackScore[30], totalScore[30], waiting[30];
  char playAgain[45];
  char continueText[50];
};
// The strings fill the fields by position, so each row must keep the order of ResultsRecord.
const ResultsRecord kResults[6] = {
    {"TRACK RESULTS", "TRACK SCORE", "TOTAL SCORE", "WAITING FOR HOST", "PLAY TRACK AGAIN? (Y/N)",
     "PRESS RETURN TO CONTINUE"},
    {"STRECKENERGEBNISSE", "STRECKENERGEBNIS", "PUNKTE GESAMT", "WARTE AUF HOST", "NOCHMAL FAHREN? (J/N)",
     "ENTER DRhCKEN"},
    {"RISULTATI", "PUNTEGGIO", "PUNTEGGIO TOTALE", "IN ATTESA DI UN HOST",
     "VUOI RIGIOCARE SULLA STESSA PISTA? (S/N)", "PREMI INVIO PER CONTINUARE"},
    {"RESULTADO", "PUNTUACION", "PUNTUACIeN TOTAL", "ESPERANDO AL ANFITRION", "iCOMPETIR OTRA VEZ? (S/N)",
     "PULSA INTRO PARA CONTINUAR"},
    {"BANRESULTAT", "BANPObNG", "TOTAL PObNG", "VbNTAR Pa SERVER", "SPELA BANAN IGEN? (J/N)",
     "TRYCK RETURN FcR ATT FORTSbTTA"},
    {"RESULTATS DU CIRCUIT", "SCORE DU CIRCUIT", "SCORE TOTAL", "ECHEC DE CONNEXION",
     "RECOMMENCER LE CIRCUIT? (O/N)", "APPUYEZ SUR ENTREE POUR CONTINUER"}};
}  // namespace

// A language outside 0..5 takes the nearest valid row, and a word without a case gives the
// continue line. The pointer leads into the constant table, so the caller neither frees nor
// changes it.
const char* ResultsText(int32_t language, ResultsWord word) {
  const ResultsRecord& r = kResults[std::clamp(language, 0, 5)];
  switch (word) {
    case RES_TRACK_RESULTS: return r.trackResults;
    case RES_TRACK_SCORE: return r.trackScore;
    case RES_TOTAL_SCORE: return r.totalScore;
    case RES_WAITING: return r.waiting;
    case RES_PLAY_AGAIN: return r.playAgain;
    default: return r.continueText;
  }
}

// Column 0 is for a finished difficulty level, column 1 for going on to the next track.
const char ResultsFooters[6][2][100] = {
    {"YOU HAVE COMPLETED THIS DIFFICULTY LEVEL! PRESS RETURN", "WELL DONE! PRESS RETURN TO ADVANCE TO NEXT TRACK"},
    {"SEHR GUT! SIE HABEN DIESEN SCHWIERIGKEITSGRAD GEMEISTERT!", "MIT ENTER GEHT\xB4S ZUR NbCHSTEN STRECKE"},
    {"BRAVO! HAI COMPLETATO QUESTO DIFFICILE LIVELLO!", "PREMI INVIO PER ACCEDERE ALLA PISTA SUCCESSIVA"},
    {"jBIEN HECHO HAS COMPLETADO ESTE DIFICIL NIVEL! PULSA INTRO", "PULSA INTRO PARA AVANZAR A LA SIGUIENTE PISTA"},
    {"DU HAR KLARAT DENNA NIVa! TRYCK RETURN", "BRA GJORT! TRYCK RETURN FcR ATT KOMMA TILL NbSTA BANA"},
    {"VOUS AVEZ TERMINE CE NIVEAU DE DIFFICULTE! APPUYEZ SUR ENTREE",
     "APPUYEZ SUR ENTREE POUR AVANCER JUSQU'AU CIRCUIT SUIVANT"}};

// Entry 2 takes the cup name through %s and entry 6 the score through %d. Entries 3 to 5 are first
// to third place, so place p is entry p + 2. A translation must keep each format mark, though it
// may move it within the line.
const char CongratsTexts[6][7][35] = {
    {"CONGRATULATIONS!", "YOU HAVE COMPLETED THE", "%s CHAMPIONSHIP", "AT FIRST PLACE WITH", "AT SECOND PLACE WITH",
     "AT THIRD PLACE WITH", "A SCORE OF %d PTS."},
    {"SUPER!", "SIE HABEN DIE", "%s MEISTERSCHAFT", "AUF DEM ERSTEN PLATZ", "AUF DEM ZWEITEN PLATZ",
     "AUF DEM DRITTEN PLATZ", "MIT %d PUNKTEN GESCHAFFT!"},
    {"CONGRATULAZIONI!", "HAI COMPLETATO IL", "CAMPIONATO %s", "PRIMO CLASSIFICATO CON", "SECONDO CLASSIFICATO CON",
     "TERZO CLASSIFICATO CON", "UN PUNTEGGIO DI %d PUNTI"},
    {"jFELICIDADES!", "HAS COMPLETADO EL", "CAMPEONATO %s", "EN PRIMERA POSICION CON", "EN SEGUNDA POSICION CON",
     "EN TERCERA POSICION CON", "UNA PUNTUACION DE %d PTS."},
    {"GRATTIS!", "DU HAR KLARAT", "%s-NIVaN", "Pa FcRSTA PLATS", "Pa ANDRA PLATS", "Pa TREDJE PLATS",
     "MED %d PObNG."},
    {"FELICITATIONS !", "VOUS AVEZ TERMINE LE", "CHAMPIONNAT %s", "A LA PREMIERE PLACE AVEC",
     "A LA SECONDE PLACE AVEC", "A LA TROISIEME PLACE AVEC", "UN SCORE DE %d POINTS."}};

// Indexed by language, then by cup 0..3. These names fit the %s in CongratsTexts and NextCupTexts,
// so a formatted line can be longer than the 35 or 40 bytes of its pattern.
const char CupNames[6][4][30] = {{"NOVICE", "AMATEUR", "PRO", "MIRROR MODE"},
                                 {"ANFbNGER", "FORTGESCHRITTENER", "PROFI", "SPIEGELMODUS"},
                                 {"PRINCIPIANTI", "DILETTANTI", "PRO", "SPECCHIO"},
                                 {"NOVATO", "AMATEUR", "PRO", "MODO ESPEJO"},
                                 {"NYBcRJAR", "AMATcR", "PRO", "SPEGEL"},
                                 {"DEBUTANT", "AMATEUR", "PRO", "MODE MIRROIR"}};

const char NextCupTexts[6][40] = {"NOW TRY THE %s LEAGUE!", "VERSUCHEN SIE JETZT DIE %s STUFE!",
                                  "ORA PROVA IL CAMPIONATO %s!", "AHORA PRUEBA LA LIGA %s!",
                                  "NU KAN DU PROVA %s-NIVaN!", "ESSAYEZ LE CHAMPIONNAT %s!"};

const char NotChampionTexts[6][2][35] = {
    {"YOU MUST ACHIEVE THE", "GOLD STATUE TO ADVANCE."},
    {"SIE MhSSEN DEN GOLD-POKAL GEWINNEN", "UM ZUR NbCHSTEN STUFE ZU GELANGEN."},
    {"PER POTER AVANZARE DEVI", "OTTENERE LA STATUA D'ORO."},
    {"DEBES OBTENER LA ESTATUA", "DE ORO PARA AVANZAR."},
    {"DU MaSTE Fa GULDSTATYETTEN", "FcR ATT FORTSbTTA."},
    {"VOUS DEVEZ ATTEINDRE LA", "STATUE D'OR POUR AVANCER."}};

// Two lines of one message per language, for a finish below third place.
const char FailedTexts[6][2][50] = {
    {"SORRY, YOU MUST REACH THIRD", "PLACE OR BETTER TO PROCEED."},
    {"SIE MhSSEN MINDESTENS DEN DRITTEN", "PLATZ ERREICHEN UM WEITERZUKOMMEN."},
    {"CI DISPIACE, DEVI ARRIVARE ALMENO", "TERZO PER POTER CONTINUARE."},
    {"LO SIENTO, DEBES OBTENER LA TERCERA", "PLAZA O UNA MEJOR PARA CONTINUAR"},
    {"TYVbRR, DU MaSTE Na TREDJE PLATS", "ELLER BbTTRE FcR ATT Fa FORTSbTTA"},
    {"DESOLE, VOUS DEVEZ ARRIVER AU", "MOINS TROISIEME POUR CONTINUER"}};

const char PointsTexts[6][15] = {"%d PTS", "%d PUNKT.", "%d PTS", "%d PTS", "%d PObNG", "%d POINTS"};

// The text tables have six rows, so the language from the record is held to 0..5 before it is used
// as an index.
int32_t RaceTextLanguage() { return std::clamp(raceSetup.language, 0, 5); }

// First place earns 10 points and sixth 1. Place 0, a car that never finished, and places from 7
// on earn nothing.
int32_t PlacePoints(int32_t place) {
  static const int32_t kPoints[6] = {10, 7, 5, 3, 2, 1};
  return place >= 1 && place <= 6 ? kPoints[place - 1] : 0;
}

// Fills out by car number with the grid slot of the next race; out needs room for n entries. With
// three cars placed 2, 1 and 3, the sorted order is cars 1, 0, 2, so car 1 gets slot 5, car 0 slot
// 4 and car 2 slot 3.
void NextGridOrder(const CarRecord* cars, int32_t n, int32_t out[]) {
  int32_t order[MAX_CARS];
  n = std::clamp(n, 0, int32_t(MAX_CARS));
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  // Place 0 (never finished) sorts after every real place; equal places keep car order.
  auto key = [&](int32_t i) { return cars[i].finishPlace >= 1 ? int64_t(cars[i].finishPlace) : INT64_MAX; };
  // The sort must be stable, or cars with equal places could change their order.
  std::stable_sort(order, order + n, [&](int32_t a, int32_t b) { return key(a) < key(b); });
  // Six slots counted down from the winner's, as for the six-car grid; a field of seven or eight
  // starts its winner from its own last slot instead, so that no car falls off the front.
  const int32_t top = std::max(n, int32_t(6));
  // With eight cars top is 8 and the slots run from 7 down to 0; counting from 6 would give the
  // last two -1 and -2.
  for (int32_t r = 0; r < n; ++r) out[order[r]] = top - 1 - r;
}

// Race numbers count from 0, so the first cup ends with race 4, its fifth. The second cup ends
// with race 5 and later ones with race 6.
int32_t LastRaceOfCup(int32_t cup) { return cup <= 0 ? 4 : cup == 1 ? 5 : 6; }

// Parallel to standingPoints: entry k of both describes the same car, so the two must be reordered
// together.
int32_t standingCars[MAX_CARS] = {};
int32_t standingPoints[MAX_CARS] = {};
int32_t cupMusicStarted = 0;
int32_t bestTimesDone[2] = {};

// Adds this race's points to the championship totals in a separate array and sorts that.
// ChampionshipPoints itself is not changed, so a repeated call does not count the race twice.
void ComputeStandings() {
  const int32_t n = CarRecords ? std::clamp(carCount, 0, int32_t(MAX_CARS)) : 0;
  for (int32_t i = 0; i < n; ++i) {
    standingCars[i] = i;
    standingPoints[i] = ChampionshipPoints[i] + PlacePoints(CarRecords[i].finishPlace);
  }
  // Neighbours are swapped only when the later one has strictly more points, so ties keep car
  // order. Totals of 10, 17 and 17 come out as cars 1, 2, 0.
  for (int32_t pass = 0; pass < n + 1; ++pass)
    for (int32_t k = 0; k + 1 < n; ++k)
      if (standingPoints[k + 1] > standingPoints[k]) {
        std::swap(standingPoints[k], standingPoints[k + 1]);
        std::swap(standingCars[k], standingCars[k + 1]);
      }
}

// Keeps the table sorted with the shortest time first and returns the row the new time reached, or
// -1 when it did not get in.
int32_t InsertBestTime(BestTimeTable& table, const char* initials, double time) {
  constexpr int last = BEST_TIME_ENTRIES - 1;
  // A time equal to the last entry does not get in, and written this way the test also turns away
  // a NaN.
  if (!(time < table.time[last])) return -1;
  // All four bytes are cleared and at most three copied, so the initials always end in a zero; a
  // longer name is cut.
  std::memset(table.initials[last], 0, 4);
  std::strncpy(table.initials[last], initials ? initials : "", 3);
  table.time[last] = time;
  int32_t k = last;
  // The new time replaces the last row and climbs while it is strictly shorter, so it ends up
  // below an equal older time. With 60, 65 and 70 in a three-row table, 62 replaces 70, passes 65
  // and returns 1.
  for (; k > 0 && table.time[k] < table.time[k - 1]; --k) {
    std::swap(table.time[k], table.time[k - 1]);
    char t[4];
    std::memcpy(t, table.initials[k], 4);
    // The initials move with their time; swapping only one of the two would credit times to the
    // wrong driver.
    std::memcpy(table.initials[k], table.initials[k - 1], 4);
    std::memcpy(table.initials[k - 1], t, 4);
  }
  return k;
}

void UpdateBestTimes(int32_t car) {
  // Only cars 0 and 1 are entered, and each once per race: the flag is set before any table
  // changes, so calling this again has no effect until ResetRaceState clears it.
  if (!CarRecords || car < 0 || car > 1 || car >= carCount || bestTimesDone[car]) return;
  bestTimesDone[car] = 1;
  const CarRecord& c = CarRecords[car];
  const int32_t t = std::clamp(raceTrack, 0, TRACK_COUNT - 1);
  // The extra zero byte ends the name even when the grid name fills all NAME_BYTES.
  char name[NAME_BYTES + 1] = {};
  std::memcpy(name, raceSetup.gridName[car], NAME_BYTES);
  // Only what was driven counts: a total for three laps outside the pursue mode, a lap time for a
  // lap completed and longer than nothing (an eliminated car's or an undriven lap's 0.0 is none).
  if (raceMode != 3 && c.laps >= 3) InsertBestTime(raceSetup.bestTimes[2 * t], name, c.raceTime);
  // Each track has two tables, 2 * t for totals and 2 * t + 1 for laps, so track 3 uses 6 and 7. A
  // car with two laps still enters both lap times, and one car can take several rows.
  const int32_t driven = std::min(c.laps, 3);
  for (int32_t k = 0; k < driven; ++k)
    if (c.lapTimes[k] > 0) InsertBestTime(raceSetup.bestTimes[2 * t + 1], name, c.lapTimes[k]);
}
