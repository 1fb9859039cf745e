/*
 * Runs the network dialog against the fake network of the fixture and checks the outcome in
 * netMode, the fake's call records and the count of live item blocks. The dialog is driven in
 * three ways: by a Clicks model that presses a list of controls, by the net-dialog option as a
 * script, and by a console host that reads typed lines. A model or console host must be set with
 * netSetDialogHost before netDialog is called. Some cases also call netDialogProc directly, to
 * send commands that the dialog's own controls would refuse.
 */
#include <cstdio>

#include "fake_fixture.h"

namespace {

using NetDialog = NetFake;

// Fills every byte with v, so sessions made with different numbers can be told apart by their
// instance.
DpGuid guid(uint8_t v) {
  DpGuid g{};
  for (auto& b : g.b) b = v;
  return g;
}

// Presses the given controls in order; sets the session name first.
class Clicks : public NetDialogModel {
 public:
  explicit Clicks(std::vector<int> ids, std::string name = "") : ids_(std::move(ids)) {
    setText(NETDLG_SESSION_NAME, name);
  }
  // What press returned for each id, in order: false where the control was disabled.
  std::vector<bool> accepted;
  // These start at the opposite of what the opening test expects, so a drive that never ran cannot
  // pass it.
  bool joinEnabledAtStart = true, startEnabledAtStart = false, exitEnabledAtStart = false;
  int providerSelection = -2, providerCount = 0;

 protected:
  // Each call presses one control, and false means the list is used up. The first call records the
  // opening state before it presses anything, so even an empty list leaves a record.
  bool drive() override {
    if (first_) {
      first_ = false;
      joinEnabledAtStart = enabled(NETDLG_JOIN);
      startEnabledAtStart = enabled(NETDLG_START);
      exitEnabledAtStart = enabled(NETDLG_EXIT);
      providerSelection = listSelection(NETDLG_PROVIDERS);
      providerCount = listCount(NETDLG_PROVIDERS);
    }
    if (at_ >= ids_.size()) return false;
    accepted.push_back(press(ids_[at_++]));
    return true;
  }

 private:
  std::vector<int> ids_;
  size_t at_ = 0;
  bool first_ = true;
};

TEST_F(NetDialog, OpensWithProvidersAndJoinDisabled) {
  Clicks d({NETDLG_EXIT});
  netSetDialogHost(&d);
  EXPECT_EQ(netDialog(), 1);
  EXPECT_EQ(d.providerCount, 1);
  EXPECT_EQ(d.providerSelection, 0);
  EXPECT_FALSE(d.joinEnabledAtStart);
  EXPECT_TRUE(d.startEnabledAtStart);
  EXPECT_TRUE(d.exitEnabledAtStart);
  EXPECT_EQ(d.itemText(NETDLG_PROVIDERS, 0), "Fake in-process network");
  EXPECT_EQ(netMode, NET_MODE_CANCELLED);
  EXPECT_EQ(netDialogLiveBlocks(), 0) << "item data freed when the dialog closes";
}

TEST_F(NetDialog, ScriptedHost) {
  optionsSet("net-dialog", "host:Friday night");
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_HOST);
  EXPECT_EQ(net.lastOpenFlags, DPOPEN_CREATE);
  EXPECT_EQ(net.lastOpen.dwSize, 80u);
  EXPECT_EQ(net.lastOpen.dwFlags, 0x44u);
  EXPECT_EQ(net.lastOpen.dwMaxPlayers, 23u);
  EXPECT_TRUE(net.lastOpen.guidApplication == netAppGuid());
  EXPECT_EQ(net.lastOpenName, "Friday night");
  EXPECT_EQ(netPlayerTable.localPlayer, 0x7000u);
  // One network object stays held while the game is hosted, though the dialog's own item data is
  // already gone.
  EXPECT_EQ(net.created - net.released, 1);
  EXPECT_EQ(netDialogLiveBlocks(), 0);
}

// An overlong name is cut, not refused: 300 characters go in and 199 reach the open call.
TEST_F(NetDialog, SessionNameIsBounded) {
  Clicks d({NETDLG_START}, std::string(300, 'n'));
  netSetDialogHost(&d);
  netDialog();
  EXPECT_EQ(net.lastOpenName.size(), 199u);
}

TEST_F(NetDialog, ScriptedJoinPicksTheNthSortedSession) {
  // Sorted by name, Alpha (1) comes before zeta (2), the reverse of the order given here. The
  // third has another application's guid and must be left out: counted, it would sort between them
  // and "join:2" would pick it.
  net.sessions = {FakeSession{guid(2), netAppGuid(), "zeta"}, FakeSession{guid(1), netAppGuid(), "Alpha"},
                  FakeSession{guid(3), guid(9), "other game"}};
  for (auto [script, instance] : {std::pair{"join", 1}, std::pair{"join:2", 2}}) {
    optionsSet("net-dialog", script);
    netDialog();
    EXPECT_EQ(netMode, NET_MODE_CLIENT) << script;
    EXPECT_EQ(net.lastOpenFlags, DPOPEN_JOIN);
    EXPECT_TRUE(net.lastOpen.guidInstance == guid(static_cast<uint8_t>(instance))) << script;
    EXPECT_EQ(net.lastOpen.dwSize, 80u);
    EXPECT_EQ(netDialogLiveBlocks(), 0);
    // Closes the joined session so the second script starts without one.
    netClose();
  }
}

TEST_F(NetDialog, ScriptedJoinWithoutSessionsExits) {
  optionsSet("net-dialog", "join:1");
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_CANCELLED);
  // The script looks for sessions five times before it gives up, and it ends as a cancel without
  // opening anything.
  EXPECT_EQ(net.enumSessionCalls, 5);
  EXPECT_EQ(net.created - net.released, 1) << "each search replaced the previous object";
  EXPECT_EQ(net.opens, 0);
}

TEST_F(NetDialog, ScriptedExitAndNoScript) {
  // A script that is not recognised ends the dialog the same way as "exit".
  for (const char* script : {"exit", "nonsense"}) {
    optionsSet("net-dialog", script);
    netDialog();
    EXPECT_EQ(netMode, NET_MODE_CANCELLED) << script;
  }
}

// A failure leaves NET_MODE_NONE rather than NET_MODE_CANCELLED, so the caller can tell a failed
// attempt from the user leaving.
TEST_F(NetDialog, FailedHostOrJoinGoesBack) {
  net.openResult = DPERR_GENERIC;
  optionsSet("net-dialog", "host:x");
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_NONE);
  EXPECT_EQ(net.created, net.released) << "the failed host's object is released";

  // The option still says "host:x". This time the open succeeds and the step after it, creating
  // the player, fails.
  net.openResult = DP_OK;
  net.createPlayerResult = DPERR_CANTCREATEPLAYER;
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_NONE);

  net.sessions = {FakeSession{guid(1), netAppGuid(), "s"}};
  net.openResult = DPERR_NOCONNECTION;
  net.createPlayerResult = DP_OK;
  optionsSet("net-dialog", "join:1");
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_NONE);
}

TEST_F(NetDialog, JoinNeedsASearch) {
  net.sessions = {FakeSession{guid(1), netAppGuid(), "s"}};
  Clicks d({});
  netSetDialogHost(&d);
  netDialog();
  // Straight through the procedure: Join is disabled in the dialog, but even a Join command does
  // nothing before a search.
  d.enable(NETDLG_JOIN, true);
  // Reset so that the check below sees only what the direct call does.
  netMode = NET_MODE_NONE;
  netDialogProc(&d, NETDLG_COMMAND, NETDLG_JOIN);
  EXPECT_EQ(netMode, NET_MODE_NONE);
  EXPECT_EQ(net.opens, 0);
}

TEST_F(NetDialog, SearchEnablesJoinOnlyWithSessions) {
  Clicks none({NETDLG_JOIN, NETDLG_SEARCH, NETDLG_JOIN, NETDLG_EXIT});
  netSetDialogHost(&none);
  netDialog();
  // Join is refused before the search and again after it, because the search found nothing; Search
  // and Exit are accepted.
  EXPECT_EQ(none.accepted, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(netMode, NET_MODE_CANCELLED);

  net.sessions = {FakeSession{guid(1), netAppGuid(), "s"}};
  Clicks some({NETDLG_SEARCH, NETDLG_JOIN});
  netSetDialogHost(&some);
  netDialog();
  EXPECT_EQ(some.accepted, (std::vector<bool>{true, true}));
  EXPECT_EQ(netMode, NET_MODE_CLIENT);
}

TEST_F(NetDialog, CommandsByLowWordOthersIgnored) {
  Clicks d({});
  netSetDialogHost(&d);
  netDialog();
  for (uintptr_t id : {uintptr_t{1}, uintptr_t{2}, uintptr_t{1003}, uintptr_t{1005}, uintptr_t{1010}})
    EXPECT_EQ(netDialogProc(&d, NETDLG_COMMAND, id), 0) << id;
  netBusy = 1;
  netDialogProc(&d, NETDLG_COMMAND, NETDLG_START);
  EXPECT_NE(netMode, NET_MODE_HOST) << "ignored while a search runs";
  netBusy = 0;
  // Cleared first, so NET_MODE_CANCELLED can only come from the next call. Its high word, 0x300,
  // must not keep the low word from being read as Exit.
  netMode = NET_MODE_NONE;
  netDialogProc(&d, NETDLG_COMMAND, (uintptr_t{0x300} << 16) | NETDLG_EXIT);
  EXPECT_EQ(netMode, NET_MODE_CANCELLED);
}

TEST_F(NetDialog, ARepeatedSearchFreesTheOldItems) {
  net.sessions = {FakeSession{guid(1), netAppGuid(), "a"}, FakeSession{guid(2), netAppGuid(), "b"}};
  struct Counting : Clicks {
    Counting() : Clicks({NETDLG_SEARCH, NETDLG_SEARCH, NETDLG_SEARCH}) {}
    std::vector<int> live;
    bool drive() override {
      bool more = Clicks::drive();
      // Taken after the press has returned. Three ids give four entries, since the last call finds
      // the list used up and presses nothing.
      live.push_back(netDialogLiveBlocks());
      return more;
    }
  } d;
  netSetDialogHost(&d);
  netDialog();
  // One provider block and two session blocks after every search, however many searches.
  EXPECT_EQ(d.live, (std::vector<int>{3, 3, 3, 3}));
  EXPECT_EQ(netDialogLiveBlocks(), 0);
  // Of the objects the three searches made, just the last one is still held.
  EXPECT_EQ(net.created - net.released, 1);
}

TEST_F(NetDialog, AFailedSearchLeavesNoStaleSessions) {
  net.sessions = {FakeSession{guid(1), netAppGuid(), "a"}};
  struct FailSecond : Clicks {
    FakeNetwork* n;
    explicit FailSecond(FakeNetwork* net) : Clicks({NETDLG_SEARCH, NETDLG_SEARCH, NETDLG_JOIN}), n(net) {}
    std::vector<int> sessions;
    std::vector<bool> join;
    bool drive() override {
      bool more = Clicks::drive();
      sessions.push_back(listCount(NETDLG_SESSIONS));
      join.push_back(enabled(NETDLG_JOIN));
      // Set at the end of the first call, when the first search is already done. The second search
      // then fails and must empty the list and disable Join, so the third press is refused.
      n->createResult = DPERR_GENERIC;  // every search after the first cannot create
      return more;
    }
  } d(&net);
  netSetDialogHost(&d);
  netDialog();
  EXPECT_EQ(d.sessions, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(d.join, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(d.accepted, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(netDialogLiveBlocks(), 0);
  EXPECT_EQ(net.opens, 0);
}

TEST_F(NetDialog, StartAfterSearchReplacesTheSearchObject) {
  net.sessions = {FakeSession{guid(1), netAppGuid(), "a"}};
  Clicks d({NETDLG_SEARCH, NETDLG_START}, "mine");
  netSetDialogHost(&d);
  netDialog();
  EXPECT_EQ(netMode, NET_MODE_HOST);
  // Hosting must give up the object left by the search, or two would be held here.
  EXPECT_EQ(net.created - net.released, 1);
}

// Runs the dialog on a console host that reads input as if typed. Returns all it printed and hands
// back the final mode through the reference.
std::string runConsole(const std::string& input, uint32_t& mode) {
  FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  char* out = nullptr;
  size_t outSize = 0;
  FILE* o = open_memstream(&out, &outSize);
  {
    NetConsoleDialog d(in, o);
    netSetDialogHost(&d);
    netDialog();
    // The host is a local of this block, so it is unset before it goes out of scope.
    netSetDialogHost(nullptr);
  }
  // Closing comes before the text is read: open_memstream brings the buffer pointer and size up to
  // date only on a flush or close. The buffer is then ours to free.
  std::fclose(o);
  std::fclose(in);
  std::string text(out, outSize);
  std::free(out);
  mode = netMode;
  return text;
}

TEST_F(NetDialog, ConsoleHost) {
  uint32_t mode = 0;
  std::string shown = runConsole("n Lan party\ns\n", mode);
  EXPECT_EQ(mode, NET_MODE_HOST);
  EXPECT_EQ(net.lastOpenName, "Lan party");
  // The console shows a label's access key in brackets: "E&xit" appears as "E[x]it".
  for (const char* text : {"Vantrel network game", "Network Data", "Type of Connection", "Host a network game",
                           "Session name", "Join a network game", "E[x]it", "[S]tart", "S[e]arch", "[J]oin"})
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  netClose();

  runConsole("\n", mode);
  EXPECT_EQ(mode, NET_MODE_CANCELLED) << "Enter is Exit";
  runConsole("", mode);
  EXPECT_EQ(mode, NET_MODE_CANCELLED) << "end of input leaves";

  net.sessions = {FakeSession{guid(1), netAppGuid(), "a"}, FakeSession{guid(2), netAppGuid(), "b\x1b[2J"}};
  // The first j comes before any search and joins nothing. Then e searches, 2 picks the second
  // session and j joins it, which is why guid(2) is expected below.
  shown = runConsole("j\ne\n2\nj\n", mode);
  EXPECT_EQ(mode, NET_MODE_CLIENT);
  EXPECT_NE(shown.find("2 b?[2J"), std::string::npos) << "a remote name's control codes are not shown";
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_TRUE(net.lastOpen.guidInstance == guid(2));
}

// Needs no dialog or network, so it does without the fixture. The & stands before each label's
// access key, as in Win32 dialog texts.
TEST(NetDialogResource, TextsAndLayout) {
  EXPECT_STREQ(netDialogCaption, "Vantrel network game");
  EXPECT_STREQ(netDialogText(NETDLG_EXIT), "E&xit");
  EXPECT_STREQ(netDialogText(NETDLG_START), "&Start");
  EXPECT_STREQ(netDialogText(NETDLG_SEARCH), "S&earch");
  EXPECT_STREQ(netDialogText(NETDLG_JOIN), "&Join");
  EXPECT_EQ(netDialogWidth, 329);
  EXPECT_EQ(netDialogHeight, 194);
  EXPECT_EQ(netDialogItemCount, 13);
}

}  // namespace
