// The front end's menus as data: 25 pages in each of six languages (English, German, Italian,
// Spanish, Swedish, French), a node table per language through which links name pages, one link
// table for all, and the further page texts. The six sets are built once per run from one
// description of pages and items plus each language's texts and columns, so they cannot differ
// in anything but those.
#pragma once
#include <cstdint>

#include "game/frontend/menu.h"

constexpr int MENU_PAGE_SLOTS = 25;
constexpr int MENU_LANGUAGES = 6;
constexpr int MENU_TEXT_ROWS = 51;
constexpr int MENU_NODES = 119;
constexpr int MENU_LINK_ROWS = 25;
constexpr int MENU_TITLE_SLOT = 21;
constexpr int MENU_FRENCH = 5;

// The pages of the language in force, by slot (the page code compares against these).
extern MenuPage* MenuPageTable[MENU_PAGE_SLOTS];
// The six sets; slot 21 (the title) is one page shared by all.
extern MenuPage* LanguagePageTables[MENU_LANGUAGES][MENU_PAGE_SLOTS];
// The page of each link node per language; unused nodes are null.
extern MenuPage* MenuNodeTable[MENU_LANGUAGES][MENU_NODES];
extern const MenuLinkRow MenuLinkTable[MENU_LINK_ROWS];
// Further page texts: entry language x 51 + row.
extern const char* const MenuTexts[MENU_LANGUAGES * MENU_TEXT_ROWS];
// 0..6 the short track names (MOOSEJAW F. first), 7 MOOSEJAW FALLS.
extern const char* const MenuTrackNames[8];
// The language the front end shows (5 after the title).
extern int32_t MenuLanguage;

// Installs the English set, loads the race-setup record, sets every set's current items from
// it, fills menuContext and starts the manager. Returns the title page.
MenuPage* BuildMenus();

// Draws the items of page `slot` of `language` with menuDraw into the current 2D surface, as
// the manager shows it (the page's current item highlighted), then puts the manager back on the
// page it was on. Builds the tables first when no BuildMenus ran. 1, or 0 for a slot or
// language out of range.
int DrawMenuPageOf(int32_t slot, int32_t language);

// Builds the six sets again from their description, as at program start (ranges, greyed flags
// and current items the page code changed are reset); the manager must be started again.
void MenuPagesRebuild();
// The loading text of the current menu language.
const char* MenuLoadingText();
