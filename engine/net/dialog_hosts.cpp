/*
 * Two ways of working the in-memory dialog without a window: one carries out a single script, the
 * other draws the controls as text and reads a command per turn. Both supply just drive(), and act
 * through setText, listSelect and press, as a user would. A drive() that returns false has nothing
 * more to do, which leaves the dialog to its Exit button.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/net/dialog.h"

#include "engine/core/log.h"

// ---- Scripted ----

NetScriptedDialog::NetScriptedDialog(std::string script, int tries)
    : script_(std::move(script)), tries_(tries < 1 ? 1 : tries) {}

// One call does the whole script. done_ is set before the work starts, so if the dialog is still
// open afterwards, the next call returns false and it leaves through Exit.
bool NetScriptedDialog::drive() {
  if (done_) return false;
  done_ = true;
  std::string verb = script_, arg;
  size_t colon = script_.find(':');
  // The first colon splits the script, so "host:a:b" names the session "a:b". Without a colon arg
  // stays empty, and "join" then means the first session.
  if (colon != std::string::npos) {
    verb = script_.substr(0, colon);
    arg = script_.substr(colon + 1);
  }
  if (verb == "host") {
    setText(NETDLG_SESSION_NAME, arg.substr(0, NET_SESSION_NAME_BYTES - 1));
    press(NETDLG_START);
    return true;
  }
  if (verb == "join") {
    long n = arg.empty() ? 1 : std::strtol(arg.c_str(), nullptr, 10);
    // strtol gives 0 for text without a number, so "join:x" and "join:-3" both join the first
    // session.
    if (n < 1) n = 1;
    for (int i = 0; i < tries_ && !ended(); ++i) {
      press(NETDLG_SEARCH);
      if (listCount(NETDLG_SESSIONS) >= n) {
        // The script counts from 1 and the list from 0: "join:2" selects index 1, in the list's
        // sorted order.
        listSelect(NETDLG_SESSIONS, static_cast<int>(n - 1));
        press(NETDLG_JOIN);
        return true;
      }
    }
    // The provider said where it looked; the log keeps the outcome, once for callers that retry.
    static bool logged = false;
    if (!logged) logPrintf("Network: no session found to join (%d searches)\n", tries_);
    logged = true;
    return false;
  }
  return false;  // "exit" and anything unknown leave through Exit
}

// ---- Console ----

namespace {

// "E&xit" -> "E[x]it": the marked letter is the key to type.
std::string label(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '&' && p[1]) {
      out += '[';
      out += *++p;
      out += ']';
    } else {
      out += *p;
    }
  }
  return out;
}

// Answers 'x' for "E&xit" and 0 when no letter is marked. Lower case matches the key as drive()
// folds it; the text must not be null.
char mnemonic(const char* text) {
  const char* amp = std::strchr(text, '&');
  return (amp && amp[1]) ? static_cast<char>(std::tolower(static_cast<unsigned char>(amp[1]))) : 0;
}

std::string trim(const std::string& s) {
  // Blank input gives an empty string, which drive() takes as a plain Enter.
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Session names come from other machines: control codes are shown as '?', never sent to the
// terminal.
std::string printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

// Answers the template entry directly before the control with this id, which is where show() looks
// for a list's title; null when the control comes first or is missing.
const NetDialogItem* itemAfter(int id) {
  for (int i = 0; i + 1 < netDialogItemCount; ++i)
    if (netDialogItems[i + 1].id == id) return &netDialogItems[i];
  return nullptr;
}

}  // namespace

NetConsoleDialog::NetConsoleDialog(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

void NetConsoleDialog::show() {
  std::fprintf(out_, "\n== %s ==\n", netDialogCaption);
  for (int i = 0; i < netDialogItemCount; ++i) {
    const NetDialogItem& it = netDialogItems[i];
    if (std::strcmp(it.kind, "group box") == 0) {
      std::fprintf(out_, "%s\n", it.text);
    } else if (it.id == NETDLG_PROVIDERS || it.id == NETDLG_SESSIONS) {
      const NetDialogItem* lab = itemAfter(it.id);
      const char* title = (lab && std::strcmp(lab->kind, "static") == 0) ? lab->text : "";
      if (*title) std::fprintf(out_, "  %s:\n", title);
      int n = listCount(it.id);
      if (n == 0) std::fprintf(out_, "    -\n");
      // Rows are numbered as drive() reads them back: index 1 shows as "c2" among the connections
      // and as "2" among the sessions.
      for (int k = 0; k < n; ++k)
        std::fprintf(out_, "   %c%s%d %s\n", listSelection(it.id) == k ? '>' : ' ',
                     it.id == NETDLG_PROVIDERS ? "c" : "", k + 1, printable(itemText(it.id, k)).c_str());
    } else if (it.id == NETDLG_SESSION_NAME) {
      char name[NET_SESSION_NAME_BYTES];
      getText(NETDLG_SESSION_NAME, name, sizeof name);
      std::fprintf(out_, "  %s: %s\n", "Session name", name);
    } else if (std::strcmp(it.kind, "push button") == 0 ||
               std::strcmp(it.kind, "default push button") == 0) {
      std::fprintf(out_, "  %s%s%s\n", label(it.text).c_str(), enabled(it.id) ? "" : " (off)",
                   it.id == NETDLG_EXIT ? "  <Enter>" : "");
    }
  }
  std::fprintf(out_,
               "Type a bracketed letter for a button, \"n NAME\" for the session name, a number to "
               "pick a session, \"c1\" to pick a connection.\n> ");
  // The prompt has no newline at its end, so without the flush it could stay buffered while fgets
  // waits.
  std::fflush(out_);
}

bool NetConsoleDialog::drive() {
  show();
  char buf[512];
  if (!std::fgets(buf, sizeof buf, in_)) return false;
  std::string line = trim(buf);
  if (line.empty()) {  // Enter presses the default button
    press(NETDLG_EXIT);
    return true;
  }
  // A bare "n" has no space after it once trimmed, and so falls through to the button letters.
  if (line.size() > 1 && (line[0] == 'n' || line[0] == 'N') && line[1] == ' ') {
    setText(NETDLG_SESSION_NAME, trim(line.substr(2)).substr(0, NET_SESSION_NAME_BYTES - 1));
    return true;
  }
  if (line[0] == 'c' && line.size() > 1 && std::isdigit(static_cast<unsigned char>(line[1]))) {
    listSelect(NETDLG_PROVIDERS, std::atoi(line.c_str() + 1) - 1);
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(line[0]))) {
    int k = std::atoi(line.c_str()) - 1;
    // A number outside the list, 0 included, leaves the selection as it was.
    if (k >= 0 && k < listCount(NETDLG_SESSIONS)) listSelect(NETDLG_SESSIONS, k);
    return true;
  }
  if (line.size() == 1) {
    char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    // If two buttons marked the same letter, the earlier id here would win.
    for (int id : {NETDLG_EXIT, NETDLG_START, NETDLG_SEARCH, NETDLG_JOIN}) {
      if (mnemonic(netDialogText(id)) != key) continue;
      if (!press(id)) std::fprintf(out_, "(not available now)\n");
      return true;
    }
  }
  std::fprintf(out_, "?\n");
  return true;
}
