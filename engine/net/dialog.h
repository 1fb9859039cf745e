// The connection dialog (resource 102): a procedure over a small dialog host, so that the same
// procedure runs under a scripted host (tests, headless play) and a console host (a person in a
// terminal).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int NET_DIALOG_RESOURCE = 102;
constexpr int NETDLG_EXIT = 1002;
constexpr int NETDLG_PROVIDERS = 1003;
constexpr int NETDLG_SESSIONS = 1004;
constexpr int NETDLG_PLAYER_NAME = 1005;  // read, but not part of the dialog
constexpr int NETDLG_SESSION_NAME = 1006;
constexpr int NETDLG_JOIN = 1007;
constexpr int NETDLG_SEARCH = 1008;
constexpr int NETDLG_START = 1009;
constexpr int NET_SESSION_NAME_BYTES = 200;

enum NetDialogMessage { NETDLG_INIT = 0x0110, NETDLG_COMMAND = 0x0111, NETDLG_DESTROY = 0x0002 };

// One control of the dialog template (dialog units).
struct NetDialogItem {
  int id;  // -1 for the controls nothing addresses
  const char* kind;
  const char* text;
  int x, y, width, height;
};
extern const char* const netDialogCaption;
extern const char* const netDialogFont;
extern const int netDialogFontSize, netDialogWidth, netDialogHeight;
extern const NetDialogItem netDialogItems[];
extern const int netDialogItemCount;
// The text of a control, null when none.
const char* netDialogText(int id);

class NetDialogHost;
using NetDialogProc = intptr_t (*)(NetDialogHost* host, unsigned message, uintptr_t wparam);

class NetDialogHost {
 public:
  virtual ~NetDialogHost() = default;
  // Drop-down lists keep their items sorted by text: listAdd answers the new item's index.
  virtual int listAdd(int control, const char* text) = 0;
  virtual void listSetData(int control, int index, void* data) = 0;
  virtual void* listGetData(int control, int index) = 0;  // null for a bad index
  virtual int listSelection(int control) = 0;              // -1 when none
  virtual void listSelect(int control, int index) = 0;
  virtual void listReset(int control) = 0;
  virtual int listCount(int control) = 0;
  virtual void enable(int control, bool on) = 0;
  virtual int getText(int control, char* out, int room) = 0;  // bytes copied, NUL-terminated
  virtual void end(intptr_t result) = 0;
  // Runs the dialog modally: NETDLG_INIT, commands until end(), then NETDLG_DESTROY.
  virtual intptr_t run(NetDialogProc proc) = 0;
};

// A host whose controls live in memory; subclasses say what the user does next.
class NetDialogModel : public NetDialogHost {
 public:
  int listAdd(int control, const char* text) override;
  void listSetData(int control, int index, void* data) override;
  void* listGetData(int control, int index) override;
  int listSelection(int control) override;
  void listSelect(int control, int index) override;
  void listReset(int control) override;
  int listCount(int control) override;
  void enable(int control, bool on) override;
  int getText(int control, char* out, int room) override;
  void end(intptr_t result) override;
  intptr_t run(NetDialogProc proc) override;

  bool enabled(int control) const;
  void setText(int control, const std::string& text);
  std::string itemText(int control, int index) const;
  // A click on a button: false (and nothing happens) while it is disabled.
  bool press(int control);
  bool ended() const { return ended_; }

 protected:
  // One action of the user; false when the user will do nothing more (the host then presses
  // Exit, the way a closed window would leave).
  virtual bool drive() = 0;

 private:
  struct Item {
    std::string text;
    void* data = nullptr;
  };
  struct Control {
    int id = 0;
    bool enabled = true;
    std::string text;
    std::vector<Item> items;
    int selection = -1;
  };
  Control& control(int id);
  const Control* find(int id) const;

  std::vector<Control> controls_;
  NetDialogProc proc_ = nullptr;
  bool ended_ = false;
  intptr_t result_ = 0;
};

// Scripted: "host:NAME" (start a session called NAME), "join" or "join:N" (search until at least
// N sessions are listed, at most `tries` searches, then join the N-th, from 1), "exit".
class NetScriptedDialog : public NetDialogModel {
 public:
  explicit NetScriptedDialog(std::string script, int tries = 5);

 protected:
  bool drive() override;

 private:
  std::string script_;
  int tries_;
  bool done_ = false;
};

// For a person at a terminal: the dialog drawn as text, one command per line.
class NetConsoleDialog : public NetDialogModel {
 public:
  NetConsoleDialog(std::FILE* in, std::FILE* out);

 protected:
  bool drive() override;

 private:
  void show();
  std::FILE* in_;
  std::FILE* out_;
};

intptr_t netDialogProc(NetDialogHost* host, unsigned message, uintptr_t wparam);
// The host netDialog uses instead of its own choice (tests); null restores the choice:
// --net-dialog SCRIPT (env QX_NET_DIALOG) runs the scripted host, else a terminal gets the
// console host, else the dialog exits at once.
void netSetDialogHost(NetDialogHost* host);
// Item data blocks of the dialog's lists that are still allocated.
int netDialogLiveBlocks();
