// The six language sets of menu pages, built once from one description: the pages, items,
// ranges, fields and links are written down once, and each language adds only its texts and its
// text columns.
#include "game/frontend/pages.h"

#include <vector>

#include "engine/input/keyboard.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/menu.h"
#include "game/frontend/page_input.h"
#include "game/frontend/page_step.h"
#include "game/frontend/settings.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"

namespace {

// One text per language: English, German, Italian, Spanish, Swedish, French. The fonts draw
// a = A ring, b = A diaeresis, c = O diaeresis, f = N tilde, g = E acute, h = U diaeresis,
// i = inverted mark; 0xD3 is O acute.
struct Words {
  // Indexed by language number, the same order as the labelX and valueX columns of a page.
  const char* t[MENU_LANGUAGES];
};

// ---- Value texts ----
constexpr Words kOff{{"OFF", "AUS", "NO", "NO", "AV", "NON"}};
constexpr Words kOn{{"ON", "AN", "SI", "SI", "Pa", "OUI"}};
// Spanish shows the English words on SKID MARKS and on player 2's AUTO ACC.
constexpr Words kOffEs{{"OFF", "AUS", "NO", "OFF", "AV", "NON"}};
constexpr Words kOnEs{{"ON", "AN", "SI", "ON", "Pa", "OUI"}};
constexpr Words kRandom{{"RANDOM", "ZUFbLLIG", "CASUALE", "ALEATORIO", "SLUMPVIS", "ALEATOIRE"}};
constexpr Words kDefault{{"DEFAULT", "STANDARD", "PREDEFINITA", "DEFECTO", "STANDARD", "DEFAUT"}};
constexpr Words kManual{{"MANUAL", "MANUELL", "MANUALE", "MANUAL", "MANUELL", "MANUEL"}};
constexpr Words kAuto{{"AUTO", "AUTOMATIK", "AUTOMATICO", "AUTOMATICO", "AUTOMAT", "AUTO"}};
constexpr Words kKeyboard{{"KEYBOARD", "TASTATUR", "TASTIERA", "TECLADO", "TANGENTBORD", "CLAVIER"}};
constexpr Words kJoystick{{"JOYSTICK", "JOYSTICK", "JOYSTICK", "JOYSTICK", "STYRSPAK", "JOYSTICK"}};
constexpr Words kPedals{{"PEDALS", "PEDALE", "PEDALI", "PEDALES", "PEDALER", "VOLANT"}};
constexpr Words kJoypad{{"JOYPAD", "JOYPAD", "JOYPAD", "JOYPAD", "HANDKONTROLL", "JOYPAD"}};
constexpr Words kNovice{{"NOVICE", "ANFbNGER", "PRINCIPIANTE", "NOVATO", "NYBcRJARE", "DEBUTANT"}};
constexpr Words kAmateur{{"AMATEUR", "AMATEUR", "DILETTANTE", "AFICIONADO", "AMATcR", "AMATEUR"}};
constexpr Words kPro{{"PRO", "PROFI", "PRO", "PRO", "PROFFS", "PRO"}};
constexpr Words kMirror{{"MIRROR", "SPIEGEL", "SPECCHIO", "ESPEJO", "SPEGEL", "MIRROIR"}};
constexpr Words kTotal{{"TOTAL", "GESAMT", "TOTALE", "TOTAL", "TOTAL", "TOTAL"}};
constexpr Words kLap{{"LAP", "RUNDE", "GIRO", "VUELTA", "VARV", "TOUR"}};

// Must reach the highest value of the volume and CD track ranges, since valueText indexes it
// directly.
const char* const kDigits[26] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                 "9",  "10", "11", "12", "13", "14", "15", "16", "17",
                                 "18", "19", "20", "21", "22", "23", "24", "25"};

// How an item's values are shown.
enum class Values { None, OffOn, OffOnEs, Volume, CdTrack, Gearbox, Controls, Difficulty, Track,
                    TimeKind };

// The widest range of values each kind holds states for (the page code moves the highest value
// of CD TRACK with the disc and of DIFFICULTY with the cups won).
struct Range { int32_t lo, hi; };
// Fixes how many value pictures buildSets makes for an item, whatever the item's current limits.
// Raising an item's highest value past this range would leave values without a state.
Range stateRange(Values v) {
  switch (v) {
    case Values::OffOn: case Values::OffOnEs: case Values::Gearbox: case Values::TimeKind:
      return {0, 1};
    case Values::Volume: return {0, 10};
    case Values::CdTrack: return {-1, 25};
    case Values::Controls: case Values::Difficulty: return {0, 3};
    case Values::Track: return {0, 6};
    case Values::None: break;
  }
  // An empty range: hi - lo + 1 is 0, so no value states are counted and the loop over the values
  // does not run.
  return {0, -1};
}

// Chooses where an edited field stores its text: a player's name or one of that player's key
// codes.
enum class Field { None, Name1, Name2, Key1, Key2 };

// One item written down once for all languages; buildSets turns it into a MenuItem per language,
// with its states and text field.
struct ItemDesc {
  Words label;
  Values values = Values::None;
  int32_t* value = nullptr;  // a field of the front end's record
  int32_t min = 0, max = 0;  // the range at start
  // Asks for a second set of states in the grey font, needed where an item's selectable flag can
  // be cleared.
  bool greyable = false;
  int16_t callback = 0;
  Field field = Field::None;
  int16_t keyIndex = 0;
  // False for items that take input but have no label or value text; they get no states.
  bool graphics = true;
};

struct PageDesc {
  int16_t node;  // -1: the title (the root, no node)
  // The y of the first item; each further item stands 19 lower.
  int16_t firstRowY;
  int16_t labelX[MENU_LANGUAGES];
  int16_t valueX[MENU_LANGUAGES];
  std::vector<ItemDesc> items;
  // The item the cursor starts on when the record holds no usable position.
  int32_t staticItem;
};

RaceSetupRecord& R = frontEndSetup;

ItemDesc text(Words w, bool greyable = false, int16_t callback = 0) {
  ItemDesc d;
  d.label = w;
  d.greyable = greyable;
  d.callback = callback;
  return d;
}
ItemDesc valued(Words w, Values v, int32_t* value, int32_t min, int32_t max) {
  ItemDesc d = text(w);
  d.values = v;
  d.value = value;
  d.min = min;
  d.max = max;
  return d;
}
// For pages whose picture is drawn elsewhere: the item carries only a value and its range, or
// nothing but a place to confirm.
ItemDesc bare(int32_t* value = nullptr, int32_t min = 0, int32_t max = 0) {
  ItemDesc d;
  d.label = Words{};
  d.value = value;
  d.min = min;
  d.max = max;
  d.graphics = false;
  return d;
}
ItemDesc field(Words w, Field f, int16_t key = 0) {
  ItemDesc d = text(w);
  d.field = f;
  d.keyIndex = key;
  return d;
}

// The index in the vector is the page's slot number, and other code relies on the order of pages
// and items. Moving an item means changing the link table and the tests that use its index.
std::vector<PageDesc> describePages() {
  const Words noLabel{};
  std::vector<PageDesc> p(MENU_PAGE_SLOTS);

  // Item order is fixed by the link table, which counts from 1 (OPTIONS is selection 3), and by
  // CommitMenuChoices, which takes position 1 here as multi player.
  p[0] = {1, -28, {-77, -77, -93, -77, -77, -77}, {}, {
      text({{"SINGLE PLAYER", "EINZELSPIELER", "GIOCATORE SINGOLO", "UN JUGADOR", "EN SPELARE",
             "JEU EN SOLO"}}),
      text({{"MULTI PLAYER", "MEHRSPIELER", "MULTIGIOCATORE", "MULTIJUGADOR", "FLERA SPELARE",
             "MULTI JOUEURS"}}, true),
      text({{"OPTIONS", "OPTIONEN", "OPZIONI", "OPCIONES", "INSTbLLNINGAR", "OPTIONS"}}),
      text({{"BEST TIMES", "REKORDE", "TEMPI MIGLIORI", "MEJORES TIEMPOS", "BbSTA TIDER",
             "MEILLEURS TEMPS"}}),
      text({{"QUIT", "BEENDEN", "ESCI", "SALIR", "AVSLUTA", "QUITTER"}})}, 0};

  p[1] = {4, -36, {-93, -123, -125, -120, -93, -132}, {}, {
      text({{"GAME OPTIONS", "SPIELOPTIONEN", "OPZIONI DI GIOCO", "OPCIONES DE JUEGO",
             "SPELALTERNATIV", "OPTIONS DE JEU"}}),
      text({{"GFX OPTIONS", "GRAFIKOPTIONEN", "OPZIONI GRAFICHE", "OPCIONES GRAFICAS",
             "GRAFIKALTERNATIV", "OPTIONS D'AFFICHAGE"}}),
      text({{"SOUND OPTIONS", "SOUNDOPTIONEN", "OPZIONI AUDIO", "OPCIONES DE SONIDO",
             "LJUDALTERNATIV", "OPTIONS SONORES"}}),
      text({{"PLAYER 1 OPTIONS", "SPIELER 1 OPTIONEN", "OPZIONI GIOCATORE 1", "OPCIONES JUGADOR 1",
             "SPELARE 1 ALTERNATIV", "OPTIONS JOUEUR 1"}}),
      text({{"PLAYER 2 OPTIONS", "SPIELER 2 OPTIONEN", "OPZIONI GIOCATORE 2", "OPCIONES JUGADOR 2",
             "SPELARE 2 ALTERNATIV", "OPTIONS JOUEUR 2"}}),
      text({{"RESTORE SETTINGS", "EINSTELLUNGEN LcSCHEN", "RIPRISTINA IMPOSTAZIONI",
             "RESTAURAR AJUSTES", "aTERSTbLL INST.", "RESTAURER PARAMETRES"}}),
      text({{"RESET GHOST CAR", "GEISTERAUTO LcSCHEN", "AZZERA AUTO FANTASMA",
             "BORRAR COCHE FANTASMA", "NOLLSTbLL SPaKBIL", "REINIT. VOITURE FANTOME"}})}, 0};

  // Callback 3 is OpenNetworkGame, run from the item itself instead of from the end of a link row.
  p[2] = {0, -28, {-76, -76, -76, -76, -76, -76}, {}, {
      text({{"SPLITSCREEN", "GETEILTER BILDSCHIRM", "SCHERMO DIVISO", "PANTALLA DIVIDIDA",
             "DELAD SKbRM", "ECRAN DIVISE"}}),
      text({{"NETWORK GAME", "NETZWERKSPIEL", "GIOCO IN RETE", "JUEGO EN RED", "NbTVERKSSPEL",
             "JEU EN RESEAU"}}, true, 3)}, 0};

  // The position is the game mode stored in the record, 0 for the championship to 3 for pursue
  // mode, so the order cannot change freely. Those marked true also have grey states.
  p[3] = {16, -28, {-74, -74, -118, -74, -74, -74}, {}, {
      text({{"CHAMPIONSHIP", "MEISTERSCHAFT", "CAMPIONATO", "CAMPEONATO", "MbSTERSKAP",
             "CHAMPIONNAT"}}, true),
      text({{"SINGLE RACE", "EINZELRENNEN", "GARA SINGOLA", "CARRERA SIMPLE", "ENKELT LOPP",
             "COURSE UNIQUE"}}),
      text({{"TIME TRIAL", "ZEITFAHREN", "CONTRO IL TEMPO", "CONTRARRELOJ", "TIDSKcRNING",
             "TEMPS LIMITE"}}, true),
      text({{"PURSUE MODE", "VERFOLGUNG", "INSEGUIMENTO", "PERSECUCI\xD3" "N", "JAKT",
             "MODE POURSUITE"}}, true)}, 0};

  // The upper limit of 10 is only a start value; setCarPageLimits lowers or raises it to the last
  // selectable car.
  p[4] = {48, 0, {}, {}, {bare(&R.carChoice[0], 0, 10)}, 0};
  p[5] = {49, 0, {}, {}, {bare(&R.carChoice[1], 0, 10)}, 0};

  // The track names come from MenuTrackNames when the sets are built.
  p[6] = {96, -37, {-126, -126, -126, -126, -126, -126}, {}, {}, 0};
  // All tracks get grey states, though openTrackItems only locks the sixth and seventh.
  for (int t = 0; t < TRACK_COUNT; ++t) p[6].items.push_back(text(noLabel, true));

  // Two items because the links part here: the first leads on to the game mode page, the second
  // straight to the car page and then the lobby.
  p[7] = {5, 0, {}, {}, {bare(), bare()}, 0};
  p[8] = {112, 0, {}, {}, {bare()}, 0};

  p[9] = {20, -28, {-131, -137, -140, -131, -138, -133}, {28, 34, 37, 28, 36, 35}, {
      valued({{"SKID MARKS", "BREMSSPUREN", "SEGNI DI FRENATA", "MARCAS DE FRENADO", "SLADDSPaR",
               "TRACES"}}, Values::OffOnEs, &R.skidMarks, 0, 1),
      valued({{"SMOKE", "RAUCH", "FUMO", "HUMO", "RcK", "FUMEE"}}, Values::OffOn, &R.smoke, 0, 1)},
      0};

  // The cursor starts on the volume. CD TRACK begins with a highest value of 7, but keepMenuLimits
  // sets it to the disc's track count, up to 25; -1 is random and 0 the default.
  p[10] = {21, -28, {-117, -132, -138, -142, -131, -127}, {35, 32, 14, 30, 42, 28}, {
      valued({{"CD MUSIC", "CD-MUSIK", "MUSICA CD", "MUSICA CD", "CD-MUSIK", "MUSIQUE CD"}},
             Values::OffOn, &R.cdMusic, 0, 1),
      valued({{"SFX VOLUME", "EFFEKTE", "VOLUME EFFETTI", "VOLUMEN EFECTOS", "LJUDEFFEKTER",
               "VOL. EFFETS"}}, Values::Volume, &R.sfxVolume, 0, 10),
      valued({{"CD TRACK", "CD-TITEL", "TRACCIA CD", "PISTA CD", "CD-SPaR", "PISTE CD"}},
             Values::CdTrack, &R.cdTrack, -1, 7)},
      1};

  const Words name{{"NAME", "NAME", "NOME", "NOMBRE", "NAMN", "NOM"}};
  const Words gearbox{{"GEARBOX", "GETRIEBE", "CAMBIO", "CAMBIO", "VbXELLaDA", "BOITE DE VIT."}};
  const Words controls{{"CONTROLS", "STEUERUNG", "CONTROLLI", "CONTROLES", "KONTROLLER",
                        "CONTROLES"}};
  const Words autoAcc{{"AUTO ACC", "AUTO-GAS", "ACC. AUTO", "ACEL. AUTO", "AUTOGAS", "ACC. AUTO"}};
  const Words keyConfig{{"KEYBOARD CONFIG", "TASTATUR BELEGEN", "CONFIG. TASTIERA",
                         "CONFIG. TECLADO", "TANGENTBORD", "CONFIG CLAVIER"}};
  const Words joyCalib{{"JOYSTICK CALIB", "JOYSTICK KALIBR.", "CALIBRA JOYSTICK",
                        "CALIBRAR JOYSTICK", "KALIBRERA STYRSPAK", "CALIBRER JOYSTICK"}};
  const Words pedalCalib{{"PEDALS CALIB", "PEDALE KALIBR.", "CALIBRA PEDALI", "CALIBRAR PEDALES",
                          "KALIBRERA PEDALER", "CALIBRER VOLANT"}};
  // Slots 11 and 12 become nodes 22 and 23. CONTROLS has to stay the third item, because
  // MenuPageInput tests for position 2 when it passes over devices.
  for (int pl = 0; pl < 2; ++pl) {
    PageDesc& d = p[11 + pl];
    d = {int16_t(22 + pl), -36, {-121, -127, -134, -122, -128, -130}, {14, 20, 4, 25, 18, 31},
         {}, 0};
    d.items.push_back(field(name, pl == 0 ? Field::Name1 : Field::Name2));
    // Player 2's gearbox has a field of its own; CommitMenuChoices copies it to grid slot 1 only
    // for a split-screen race.
    d.items.push_back(valued(gearbox, Values::Gearbox, pl == 0 ? &R.gridGearbox[0] : &R.gearbox2,
                             0, 1));
    d.items.push_back(valued(controls, Values::Controls, &R.controls[pl], 0, 3));
    d.items.push_back(valued(autoAcc, pl == 0 ? Values::OffOn : Values::OffOnEs,
                             &R.autoAccel[pl], 0, 1));
    d.items.push_back(text(keyConfig));
    d.items.push_back(text(joyCalib));
    d.items.push_back(text(pedalCalib));
  }

  // The order is that of the key codes in the record. The first four (left, right, accelerate,
  // brake) also steer player 2's car page through keepMenuLimits.
  const Words keyNames[8] = {
      {{"TURN LEFT", "LINKS", "SINISTRA", "IZQUIERDA", "VbNSTER", "GAUCHE"}},
      {{"TURN RIGHT", "RECHTS", "DESTRA", "DERECHA", "HcGER", "DROITE"}},
      {{"ACC.", "GAS", "ACCELERA", "ACELERAR", "GAS", "ACCELERER"}},
      {{"BRAKE", "BREMSE", "FRENA", "FRENAR", "BROMS", "FREINER"}},
      {{"GEAR UP", "HOCHSCHALTEN", "MARCIA SUP.", "SUBIR MARCHA", "VbXEL UPP", "VITESSE SUP."}},
      {{"GEAR DOWN", "RUNTERSCHALTEN", "MARCIA INF.", "BAJAR MARCHA", "VbXEL NER",
        "VITESSE INF."}},
      {{"BOOST", "TURBO", "TURBO", "TURBO", "TURBO", "TURBO"}},
      {{"REAR VIEW", "RhCKSPIEGEL", "RETROVISORE", "VISTA TRASERA", "BAKaT", "VUE ARRIERE"}}};
  for (int pl = 0; pl < 2; ++pl) {
    PageDesc& d = p[13 + pl];
    d = {int16_t(38 + pl), -74, {-127, -138, -143, -141, -133, -135}, {16, 28, 32, 32, 24, 28},
         {}, 0};
    for (int16_t k = 0; k < 8; ++k)
      d.items.push_back(field(keyNames[k], pl == 0 ? Field::Key1 : Field::Key2, k));
  }

  // DIFFICULTY starts with only value 0; BuildMenus raises the limit to what the record has
  // unlocked. It must remain item 0, where several functions look for it.
  p[15] = {24, -28, {-109, -136, -139, -122, -104, -111}, {36, 20, 4, 40, 8, 34}, {
      valued({{"DIFFICULTY", "SCHWIERIGKEIT", "DIFFICOLTA", "DIFICULTAD", "SVbRIGHETSGRAD",
               "DIFFICULTE"}}, Values::Difficulty, &R.difficulty, 0, 0),
      valued({{"GHOST CAR", "GEISTERAUTO", "AUTO FANTASMA", "COCHE FANTASMA", "SPaKBIL",
               "FANTOME"}}, Values::OffOn, &R.ghostCar, 0, 1),
      valued({{"OBSTACLES", "HINDERNISSE", "OSTACOLI", "OBSTACULOS", "HINDER", "OBSTACLES"}},
             Values::OffOn, &R.obstacles, 0, 1)},
      0};

  p[16] = {2, -67, {-133, -134, -133, -125, -122, -133}, {-40, -18, -40, -26, -40, -27}, {
      valued({{"TRACK", "STRECKE", "CIRCUITO", "CIRCUITO", "BANA", "CIRCUIT"}}, Values::Track,
             &R.bestTimesTrack, 0, 6),
      valued({{"TIME", "ZEIT", "TEMPO", "TIEMPO", "TID", "TEMPS"}}, Values::TimeKind,
             &R.bestTimesKind, 0, 1)},
      0};

  // Gives the slots 17 to 20 the nodes 54, 55, 70 and 71: the link rows for the two players'
  // calibration items end there.
  for (int s = 17; s <= 20; ++s)
    p[s] = {int16_t(s <= 18 ? 54 + (s - 17) : 70 + (s - 19)), 0, {}, {}, {bare()}, 0};

  p[21] = {-1, 0, {}, {}, {bare(&R.language, 0, 4)}, 0};

  const Words yes{{"YES", "JA", "SI", "SI", "JA", "OUI"}};
  const Words no{{"NO", "NEIN", "NO", "NO", "NEJ", "NON"}};
  // Nodes 116 to 118. YES is selection 1, the one the links join to a callback; NO is position 1,
  // where keepMenuLimits puts the cursor whenever no confirmation is open.
  for (int s = 22; s <= 24; ++s)
    p[s] = {int16_t(116 + (s - 22)), 15, {-20, -20, -20, -20, -20, -20}, {}, {text(yes), text(no, false, -1)}, 0};
  return p;
}

// Value texts of one language for value v of a kind.
const char* valueText(Values kind, int32_t v, int lang) {
  switch (kind) {
    case Values::OffOn: return (v ? kOn : kOff).t[lang];
    case Values::OffOnEs: return (v ? kOnEs : kOffEs).t[lang];
    case Values::Volume: return kDigits[v];
    case Values::CdTrack:
      return v < 0 ? kRandom.t[lang] : v == 0 ? kDefault.t[lang] : kDigits[v];
    case Values::Gearbox: return (v ? kAuto : kManual).t[lang];
    case Values::Controls: {
      const Words* w[4] = {&kKeyboard, &kJoystick, &kPedals, &kJoypad};
      return w[v]->t[lang];
    }
    case Values::Difficulty: {
      const Words* w[4] = {&kNovice, &kAmateur, &kPro, &kMirror};
      return w[v]->t[lang];
    }
    case Values::Track: {
      // German, Spanish and French shorten the first track on the best-times page.
      bool shortFirst = lang == 1 || lang == 3 || lang == 5;
      // Entry 7 is the first track's full name. Value 0 gives entry 7 in English and entry 0 in
      // German; value 3 gives entry 3 in both.
      return MenuTrackNames[v == 0 && !shortFirst ? 7 : v];
    }
    case Values::TimeKind: return (v ? kLap : kTotal).t[lang];
    case Values::None: break;
  }
  return nullptr;
}

// Font numbers for a text state. Labels and values each have a pair, one for the current item and
// one for the others, while grey uses a single font for both.
constexpr int16_t kLabelFont = 0, kLabelFontCurrent = 1, kValueFont = 2, kValueFontCurrent = 3,
                  kGreyFont = 4;

// Storage of the built sets; sized once, so the pointers into it stay put.
struct Sets {
  MenuPage pages[MENU_LANGUAGES][MENU_PAGE_SLOTS] = {};
  // The title is shared: every language's table points to this one page.
  MenuPage title{};
  std::vector<MenuItem> items;
  std::vector<MenuItemState> states;
  std::vector<MenuTextField> fields;
  // Kept after the descriptions are gone, so that BuildMenus can still fall back to a page's
  // starting item.
  int32_t staticItem[MENU_PAGE_SLOTS] = {};
  bool built = false;
};
Sets g_sets;

MenuItemState textState(const char* t, int16_t x, int16_t y, int16_t font) {
  MenuItemState s{};
  s.text = t;
  s.textX = x;
  s.textY = y;
  s.y = y;  // the page drawing's copy band starts from it
  s.font = font;
  return s;
}

// Works in two passes: the first counts items, states and fields, the second fills storage
// reserved from those counts. The pages point into the vectors while they are still growing, so no
// push may go beyond the reserve.
void buildSets() {
  Sets& S = g_sets;
  std::vector<PageDesc> desc = describePages();
  size_t itemCount = 0, stateCount = 0, fieldCount = 0;
  for (const PageDesc& d : desc)
    for (const ItemDesc& it : d.items) {
      ++itemCount;
      Range r = stateRange(it.values);
      // An upper bound that assumes every item has grey states. An on/off item counts 4 + 4 * 2 =
      // 12, though without grey it fills only 6.
      stateCount += 4 + 4 * size_t(r.hi - r.lo + 1);
      fieldCount += it.field != Field::None;
    }
  S.items.clear();
  S.states.clear();
  S.fields.clear();
  // Clearing keeps the capacity, so a rebuild from the same description reuses the same memory. If
  // a vector grew past its reserve, it would move and leave items, states and textField pointers
  // dangling.
  S.items.reserve(itemCount * MENU_LANGUAGES);
  S.states.reserve(stateCount * MENU_LANGUAGES);
  S.fields.reserve(fieldCount * MENU_LANGUAGES);

  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    // Nodes without a page stay null, also after a rebuild.
    for (MenuPage*& n : MenuNodeTable[lang]) n = nullptr;
    for (int slot = 0; slot < MENU_PAGE_SLOTS; ++slot) {
      const PageDesc& d = desc[size_t(slot)];
      S.staticItem[slot] = d.staticItem;
      // The skip comes after staticItem is stored and is made up for below, where each language's
      // table gets the shared title.
      if (slot == MENU_TITLE_SLOT && lang > 0) continue;  // one title page for all
      MenuPage& page = slot == MENU_TITLE_SLOT ? S.title : S.pages[lang][slot];
      page.update = MenuPageUpdate;
      page.keyFilter = MenuPageInput;
      page.keyMap = MenuKeyMap;
      page.itemCount = int32_t(d.items.size());
      // Points at the place where the page's first item is about to be pushed, which is why the
      // items of a page must be pushed together and in order.
      page.items = S.items.data() + S.items.size();
      page.currentItem = d.staticItem;
      for (size_t i = 0; i < d.items.size(); ++i) {
        const ItemDesc& it = d.items[i];
        MenuItem item{};
        item.value = it.value;
        item.min = it.min;
        item.max = it.max;
        item.callback = it.callback;
        item.callbackArg = 0;
        item.selectable = 1;
        // For a page starting at -28 the third item stands at -28 + 19 * 2 = 10.
        int16_t y = int16_t(d.firstRowY + 19 * int(i));
        int16_t lx = d.labelX[lang], vx = d.valueX[lang];
        if (it.field != Field::None) {
          MenuTextField f{};
          // A key field holds one code and captures a key press; a name field holds up to four
          // characters and is typed as text.
          bool key = it.field == Field::Key1 || it.field == Field::Key2;
          if (key)
            f.target = reinterpret_cast<char*>(&R.keys[it.field == Field::Key1 ? 0 : 1][it.keyIndex]);
          else
            f.target = it.field == Field::Name1 ? R.gridName[0] : R.name2;
          f.textX = vx;
          f.textY = y;
          f.fontCurrent = kValueFontCurrent;
          f.fontOther = kValueFont;
          f.maxLength = key ? 1 : 4;
          f.cursorChar = '|';
          f.blinkPeriod = 0;
          f.kind = key ? MENU_EDIT_KEY : MENU_EDIT_TEXT;
          S.fields.push_back(f);
          item.textField = &S.fields.back();
        }
        if (it.graphics) {
          const char* label = it.label.t[lang];
          // The track page has no label texts of its own. The first track takes entry 7, the full
          // name, and the others the entry of their own number.
          if (slot == 6) label = MenuTrackNames[i == 0 ? 7 : i];
          item.states = S.states.data() + S.states.size();
          Range r = stateRange(it.values);
          // Appends one set: the label as current and not current, then the same pair for each
          // value from the lowest up. Value v of a set is therefore at 2 + 2 * (v - lo); for CD
          // TRACK, -1 is at 2 and 0 at 4.
          auto addSet = [&](bool grey) {
            S.states.push_back(textState(label, lx, y, grey ? kGreyFont : kLabelFontCurrent));
            S.states.push_back(textState(label, lx, y, grey ? kGreyFont : kLabelFont));
            for (int32_t v = r.lo; v <= r.hi; ++v) {
              const char* t = valueText(it.values, v, lang);
              S.states.push_back(textState(t, vx, y, grey ? kGreyFont : kValueFontCurrent));
              S.states.push_back(textState(t, vx, y, grey ? kGreyFont : kValueFont));
            }
          };
          addSet(false);
          // The grey set follows the normal one with the same layout and length.
          if (it.greyable) addSet(true);
          // Counts what was pushed since item.states was taken; the volume item gets 2 + 2 * 11 =
          // 24.
          item.stateCount = int32_t(S.states.data() + S.states.size() - item.states);
        }
        S.items.push_back(item);
      }
    }
    for (int slot = 0; slot < MENU_PAGE_SLOTS; ++slot) {
      MenuPage* page = slot == MENU_TITLE_SLOT ? &S.title : &S.pages[lang][slot];
      LanguagePageTables[lang][slot] = page;
      int16_t node = desc[size_t(slot)].node;
      // The title has node -1 and stays out of the node table; it is reached as the root page.
      if (node >= 0) MenuNodeTable[lang][node] = page;
    }
  }
  S.built = true;
}

// Builds the sets during static initialisation, so page pointers exist before BuildMenus runs. It
// must stand after g_sets, which has to be constructed first.
struct BuildAtStart {
  BuildAtStart() {
    buildSets();
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k) MenuPageTable[k] = LanguagePageTables[0][k];
  }
} g_buildAtStart;

// Each language has its own DIFFICULTY item, so a changed limit has to be written to every set.
MenuItem* gameOptionsDifficulty(int lang) {
  MenuPage* p = LanguagePageTables[lang][15];
  return p && p->itemCount > 0 ? &p->items[0] : nullptr;
}

// The root page and the node table should belong to the same language. The title confirmation
// later replaces only the nodes.
void fillContext(MenuPage* root, MenuPage* const* nodes) {
  MenuContext& c = menuContext;
  c.screenWidth = MenuDisplayModes[0].width;
  c.screenHeight = MenuDisplayModes[0].height;
  c.rootPage = root;
  c.callbacks = MenuCallbacks;
  // Must match the number of entries in MenuCallbacks.
  c.callbackCount = 5;
  c.pressedKeys = keyPressed;
  c.allowedKeys = AllowedKeyTable;
  c.nodes = nodes;
  c.nodeCount = MENU_NODES;
  c.links = MenuLinkTable;
  c.linkRows = MENU_LINK_ROWS;
  c.idleHook = soundOn ? 1 : 0;
  c.fonts = GameFonts;
  c.centred = 1;
  c.scaled = 0;
  c.keepCurrentItem = 1;
}

}  // namespace

// The set in use, indexed by slot. It starts as the English one and is overwritten when the title
// is confirmed, so a pointer taken from it earlier may belong to another language.
MenuPage* MenuPageTable[MENU_PAGE_SLOTS] = {};
MenuPage* LanguagePageTables[MENU_LANGUAGES][MENU_PAGE_SLOTS] = {};
MenuPage* MenuNodeTable[MENU_LANGUAGES][MENU_NODES] = {};
int32_t MenuLanguage = MENU_FRENCH;

// Entries 0 to 6 go by track number; entry 7 is the longer spelling of track 0 for places with
// room for it.
const char* const MenuTrackNames[8] = {"MOOSEJAW F.", "GOLD RUSH",  "SNAKE ISLAND", "LOST RUINS",
                                       "YODEL PEAKS", "CAPE THOR", "TOKYO BULLET",
                                       "MOOSEJAW FALLS"};

// Pairs {selection, node}: selection 0 any item, s item s - 1; node n page n, -n callback n.
#define END {-1, -1}
// Each row is a path from the title. In {0, 1}, {3, 4}, {6, 117}, {1, -4} any title item opens the
// main page, its third item the options, the sixth item there a confirmation, and YES runs
// callback 4, ConfirmRestoreSettings. The row for item 1 of the game mode page, the championship,
// leaves out the track page, node 96.
const MenuLinkRow MenuLinkTable[MENU_LINK_ROWS] = {
    {{0, 1}, {1, 16}, {1, 48}, {0, -2}, END},
    {{0, 1}, {1, 16}, {2, 48}, {0, 96}, {0, -2}, END},
    {{0, 1}, {1, 16}, {3, 48}, {0, 96}, {0, -2}, END},
    {{0, 1}, {1, 16}, {4, 48}, {0, 96}, {0, -2}, END},
    {{0, 1}, {2, 0}, {1, 16}, {1, 48}, {0, 49}, {0, -2}, END},
    {{0, 1}, {2, 0}, {1, 16}, {2, 48}, {0, 49}, {0, 96}, {0, -2}, END},
    {{0, 1}, {2, 0}, {1, 16}, {3, 48}, {0, 49}, {0, 96}, {0, -2}, END},
    {{0, 1}, {2, 0}, {1, 16}, {4, 48}, {0, 49}, {0, 96}, {0, -2}, END},
    {{0, 1}, {2, 0}, {2, 5}, {1, 16}, {2, 48}, {0, 96}, {0, 112}, {0, -2}, END},
    {{0, 1}, {2, 0}, {2, 5}, {1, 16}, {3, 48}, {0, 96}, {0, 112}, {0, -2}, END},
    {{0, 1}, {2, 0}, {2, 5}, {1, 16}, {4, 48}, {0, 96}, {0, 112}, {0, -2}, END},
    {{0, 1}, {2, 0}, {2, 5}, {2, 48}, {0, 112}, END},
    {{0, 1}, {3, 4}, {1, 24}, END},
    {{0, 1}, {3, 4}, {2, 20}, END},
    {{0, 1}, {3, 4}, {3, 21}, END},
    {{0, 1}, {3, 4}, {4, 22}, {5, 38}, END},
    {{0, 1}, {3, 4}, {4, 22}, {6, 54}, END},
    {{0, 1}, {3, 4}, {4, 22}, {7, 70}, END},
    {{0, 1}, {3, 4}, {5, 23}, {5, 39}, END},
    {{0, 1}, {3, 4}, {5, 23}, {6, 55}, END},
    {{0, 1}, {3, 4}, {5, 23}, {7, 71}, END},
    {{0, 1}, {3, 4}, {6, 117}, {1, -4}, END},
    {{0, 1}, {3, 4}, {7, 118}, {1, -5}, END},
    {{0, 1}, {4, 2}, END},
    {{0, 1}, {5, 116}, {1, -1}, END},
};
#undef END

MenuPage* BuildMenus() {
  for (int k = 0; k < MENU_PAGE_SLOTS; ++k) MenuPageTable[k] = LanguagePageTables[0][k];
  // The record is loaded first, because the cursors and the difficulty limit below are taken from
  // it.
  LoadFrontEndSetup();
  RaceSetupRecord& r = frontEndSetup;
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k) {
      MenuPage* page = LanguagePageTables[lang][k];
      int32_t item = r.pageItem[k];
      // A stored position the page does not have leaves the page's own starting item.
      page->currentItem = item >= 0 && item < page->itemCount ? item : g_sets.staticItem[k];
    }
    // The main page opens on its first item whatever position was stored.
    LanguagePageTables[lang][0]->currentItem = 0;
    if (MenuItem* d = gameOptionsDifficulty(lang)) d->max = r.unlockedDifficulty;
  }
  // The menus begin with the English nodes, and menuInit runs only once the context is filled.
  fillContext(LanguagePageTables[0][MENU_TITLE_SLOT], MenuNodeTable[0]);
  menuInit();
  return LanguagePageTables[0][MENU_TITLE_SLOT];
}

// Draws a page of any language without changing the set in use. Returns 0 for a slot or language
// out of range.
int DrawMenuPageOf(int32_t slot, int32_t language) {
  if (slot < 0 || slot >= MENU_PAGE_SLOTS || language < 0 || language >= MENU_LANGUAGES) return 0;
  // Lets a page be drawn before BuildMenus has run; a context that already has its fonts is left
  // as it is.
  if (!menuContext.fonts) fillContext(LanguagePageTables[0][MENU_TITLE_SLOT], MenuNodeTable[0]);
  return menuDrawPage(LanguagePageTables[language][slot]);
}

const char* MenuLoadingText() {
  int32_t lang = MenuLanguage >= 0 && MenuLanguage < MENU_LANGUAGES ? MenuLanguage : MENU_FRENCH;
  // MenuTexts holds the languages one after another, MENU_TEXT_ROWS each, so language 2 reads
  // entry 2 * MENU_TEXT_ROWS + 46.
  return MenuTexts[lang * MENU_TEXT_ROWS + 46];
}

// Cursors and limits go back to the description's start values and the English set is in use
// again; BuildMenus is what applies the record to them.
void MenuPagesRebuild() {
  buildSets();
  for (int k = 0; k < MENU_PAGE_SLOTS; ++k) MenuPageTable[k] = LanguagePageTables[0][k];
}
