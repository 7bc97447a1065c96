// End-to-end journeys of the real `wrenfold` executable in a private desktop
// (scripts/desktop-session): a real GTK application to write in, keys pressed with xdotool
// (XTest, so Wrenfold's XInput 2 monitor sees them as a user's), a loopback model service, and
// witnesses outside Wrenfold: the GTK field's own report, the accessibility bus, xclip, files.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "journey_test.h"

namespace wrenfold::e2e {
namespace {

using testing::FixtureApp;

constexpr const char* kDraft = "周五的评审改到下午三点，";
const std::vector<std::string> kCandidates{"收到，我会准时参加。", "好的，下午三点见，我把材料提前发你。",
                                           "没问题，谢谢提醒。"};
constexpr const char* kApiKey = "sk-e2e-loopback";
// A loopback server needs no key from Wrenfold, so the request goes; this one wants a key.
constexpr const char* kMissingKey = "模型请求失败：Missing API key";
constexpr const char* kNotRunning = "Wrenfold 没有在运行。";

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether an element of the application of `pid`, read over the bus by this process, holds exactly `text`.
bool holdsExactly(pid_t pid, const std::string& text) {
  const auto nodes = atspi::nodes(pid);
  return std::any_of(nodes.begin(), nodes.end(), [&](const atspi::Node& node) { return node.text == text; });
}

// The process that owns `name` on the session bus; -1 when none does.
pid_t busOwner(const std::string& name) {
  const auto owner = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name});
  const auto digits = owner.output.find_first_of("0123456789", owner.output.find('2') + 1);  // after "uint32"
  return digits == std::string::npos ? -1 : std::stoi(owner.output.substr(digits));
}

class Journeys : public JourneyTest {
 protected:
  void expectEventually(const std::string& event) {
    EXPECT_TRUE(waitUntil([&] { return contains(wrenfold_.events(), event); })) << event << " was not logged";
  }
  // How many insertions were logged with this mode ("inserted", "copied", ...).
  [[nodiscard]] std::ptrdiff_t insertions(const std::string& mode) const {
    const auto events = wrenfold_.records("events/local-events.jsonl");
    return std::count_if(events.begin(), events.end(), [&](const json::Json& record) {
      return record.value("event", "") == "insert.success" && record.value("mode", "") == mode;
    });
  }
  // Under KDE the trigger is the desktop's global shortcut: Wrenfold's stored Ctrl+Alt+Space,
  // registered through the portal, which names the component after its session's token.
  static void presetKdeShortcut() {
    testing::writeAll(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Wrenfold" / "Wrenfold.conf",
                      R"([General]
ShortcutRegistry_showAssistant="{\"carbonKeyCode\":49,\"carbonModifiers\":6144}"
)");
  }
  static Exit kdeShortcuts(const std::string& method, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
                      "/component/wrenfold", "--method", "org.kde.kglobalaccel.Component." + method});
    return run(arguments);
  }
  // 201326624 is Qt's Ctrl+Alt+Space.
  static bool kdeShortcutRegistered() {
    return kdeShortcuts("allShortcutInfos", {}).output.find("[201326624]") != std::string::npos;
  }
};

TEST_F(Journeys, MainJourneyInsertsTheSecondCandidateThroughAccessibility) {
  ModelService model(kCandidates);
  start(model, kApiKey);
  // The user's clipboard, which inserting through accessibility must not touch.
  testing::writeAll(reports_ / "clip.txt", "剪贴板原有内容");
  Process clip({"xclip", "-quiet", "-selection", "clipboard", "-i", (reports_ / "clip.txt").string()});
  ASSERT_TRUE(waitUntil([] { return clipboard() == "剪贴板原有内容"; }));
  const auto target = startTarget("entry", kDraft, reports_.path());

  doubleTapAlt();
  const auto overlay = wrenfold_.waitForOverlay();
  ASSERT_TRUE(overlay) << "the double tap did not open the overlay";
  // The header names the source; the details, one click away, hold what was read.
  EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), "已捕获当前上下文")) << atspi::dump(wrenfold_.pid());
  EXPECT_TRUE(atspi::shows(wrenfold_.pid(), "accessibility"));
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "check box", "查看上下文"));
  EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), kDraft)) << "the captured context is not shown:\n"
                                                            << atspi::dump(wrenfold_.pid());
  // Beside the caret: just below the field's one line, its left edge at the caret, at the end
  // of the draft inside the field.
  const auto field = atspi::frameOf(target->pid(), "text", "draft");
  const auto panel = windowFrame(*overlay);
  ASSERT_TRUE(field && panel);
  EXPECT_GE(panel->y, field->y + 8);
  EXPECT_LE(panel->y, field->y + field->height + 8 + 3);
  EXPECT_GT(panel->x, field->x + 20);
  EXPECT_LT(panel->x, field->x + field->width);

  for (const auto& candidate : kCandidates) {
    EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), candidate)) << candidate;
  }
  ASSERT_TRUE(pressInOverlay({"Down", "Return"}));

  const std::string expected = std::string(kDraft) + kCandidates[1];
  EXPECT_EQ(target->waitForReport(expected, kTimeout), expected);
  EXPECT_TRUE(waitUntil([&] { return !wrenfold_.overlayWindow(); })) << "the overlay stayed open";
  expectEventually("generate.success");
  EXPECT_TRUE(waitUntil([&] { return insertions("inserted") == 1; }));
  // The sample is written once the insertion is logged, not before.
  std::vector<json::Json> samples;
  EXPECT_TRUE(waitUntil([&] { return (samples = wrenfold_.records("style/samples.jsonl")).size() == 1; }));
  ASSERT_EQ(samples.size(), 1U);
  EXPECT_EQ(samples[0].value("text", ""), kCandidates[1]);
  EXPECT_EQ(clipboard(), "剪贴板原有内容");

  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kApiKey);
  EXPECT_NE(model.promptOf(0).find(kDraft), std::string::npos) << model.promptOf(0);
}

// Under a Wayland compositor (scripts/wayland-session): a native Wayland GTK program that no X
// tool can see, the target found through the accessibility bus alone, the panel shown through
// XWayland. The trigger: under weston `wrenfold trigger`, as a desktop shortcut runs it; under
// KWin the desktop's own shortcut, which Wrenfold bound through the GlobalShortcuts portal with
// the recorded Ctrl+Alt+Space as the suggestion, pressed through KDE's global-shortcut service.
TEST_F(Journeys, WaylandJourneyFindsNativeGtkAndQtProgramsThroughAccessibilityAndInsertsTheCandidate) {
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "run under scripts/wayland-session";
  }
  const char* compositor = std::getenv("WAYLAND_SESSION_COMPOSITOR");
  const bool kde = compositor != nullptr && std::string(compositor) == "kwin";
  if (kde) {
    presetKdeShortcut();
  }
  ModelService model(kCandidates);
  start(model, kApiKey);
  // Said once the desktop's portals have answered, which the launch does not wait for.
  EXPECT_TRUE(waitUntil([&] {
    return wrenfold_.process().output().find("当前是 Wayland 会话，Wrenfold 的面板通过 XWayland 显示。") !=
           std::string::npos;
  })) << wrenfold_.process().output();
  EXPECT_TRUE(waitUntil([&] {
    return wrenfold_.process().output().find(kde ? "全局快捷键门户" : "绑定到 wrenfold trigger") !=
           std::string::npos;
  })) << wrenfold_.process().output();
  if (kde) {
    ASSERT_TRUE(waitUntil(kdeShortcutRegistered)) << kdeShortcuts("allShortcutInfos", {}).output;
  }
  struct Program {
    const char* path;
    std::vector<std::string> arguments;
    const char* environment;
    const char* title;
  };
  const std::vector<Program> programs{
      {WRENFOLD_GTK_FIXTURE, {"--mode", "entry"}, "GDK_BACKEND=wayland", "Wrenfold fixture: entry"},
      {WRENFOLD_QT_FIXTURE,
       {"--mode", "lineedit"},
       "QT_QPA_PLATFORM=wayland",
       "Wrenfold fixture: qt lineedit"}};
  for (std::size_t cycle = 0; cycle < programs.size(); ++cycle) {
    const Program& program = programs[cycle];
    SCOPED_TRACE(program.title);
    auto arguments = program.arguments;
    arguments.insert(arguments.end(), {"--text", kDraft});
    FixtureApp target(program.path, arguments, reports_.path(), {program.environment});
    ASSERT_EQ(target.waitForReport(kDraft, kTimeout), kDraft);
    ASSERT_FALSE(visibleWindow(target.pid(), program.title)) << "the target runs through XWayland";
    // The compositor activates the new window; no keys reach it from here, so the caret is put
    // at the end of the draft over the accessibility bus.
    ASSERT_TRUE(waitUntil([&] { return atspi::placeCaret(target.pid(), "", "draft"); }))
        << atspi::dump(target.pid());

    const auto trigger =
        kde ? kdeShortcuts("invokeShortcut", {"showAssistant"}) : wrenfold_.command({"trigger"});
    ASSERT_EQ(trigger.status, 0) << trigger.output;
    ASSERT_TRUE(waitUntil([&] { return model.requests().size() == cycle + 1; }))
        << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
    EXPECT_NE(model.promptOf(cycle).find(kDraft), std::string::npos) << model.promptOf(cycle);
    for (const auto& candidate : kCandidates) {
      ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), candidate)) << candidate << "\n"
                                                                   << atspi::dump(wrenfold_.pid());
    }
    EXPECT_TRUE(atspi::shows(wrenfold_.pid(), "已捕获当前上下文")) << atspi::dump(wrenfold_.pid());
    // weston's X window manager never gives the panel (an XWayland utility window) the keyboard,
    // asked or clicked: its row's "填入" button is pressed through its accessibility action.
    ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 2")) << atspi::dump(wrenfold_.pid());

    const std::string expected = std::string(kDraft) + kCandidates[1];
    EXPECT_EQ(target.waitForReport(expected, kTimeout), expected);
    // An independent reader of the field: the accessibility bus, from this process.
    EXPECT_TRUE(waitUntil([&] { return holdsExactly(target.pid(), expected); })) << atspi::dump(target.pid());
    EXPECT_TRUE(waitUntil([&] { return insertions("inserted") == static_cast<std::ptrdiff_t>(cycle + 1); }));
    ASSERT_TRUE(waitUntil([&] { return !wrenfold_.overlayWindow(); })) << "the panel stayed open";
  }
  if (kde) {  // the "快捷键" tab shows the desktop's binding, neither unassigned nor refused
    ASSERT_EQ(wrenfold_.command({"settings"}).status, 0);
    ASSERT_TRUE(waitUntil([&] { return atspi::press(wrenfold_.pid(), "page tab", "快捷键"); }))
        << atspi::dump(wrenfold_.pid());
    ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), "桌面的绑定")) << atspi::dump(wrenfold_.pid());
    EXPECT_FALSE(atspi::shows(wrenfold_.pid(), "尚未分配按键") ||
                 atspi::shows(wrenfold_.pid(), "没有登记成功"))
        << atspi::dump(wrenfold_.pid());
  }
}

// GNOME on Wayland, which offers no shortcut portal before GNOME 48: the "快捷键" tab's button
// hands the recorded keys to a GNOME custom shortcut, read back with gsettings; the user's own
// custom shortcut stays as it was, and removing Wrenfold's takes out only that one.
TEST_F(Journeys, GnomeJourneySetsTheTriggerAsAGnomeCustomShortcutBesideTheUsersOwn) {
  const char* compositor = std::getenv("WAYLAND_SESSION_COMPOSITOR");
  if (compositor == nullptr || std::string(compositor) != "gnome") {
    GTEST_SKIP() << "run under scripts/wayland-session --gnome";
  }
  const std::string schema = "org.gnome.settings-daemon.plugins.media-keys";
  const std::string folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
  const std::string users = "['" + folder + "custom0/']";
  const auto gsettings = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "gsettings");
    return run(arguments).output;
  };
  ASSERT_EQ(run({"gsettings", "set", schema, "custom-keybindings", users}).status, 0);
  testing::writeAll(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Wrenfold" / "Wrenfold.conf",
                    R"([General]
ShortcutRegistry_showAssistant="{\"carbonKeyCode\":49,\"carbonModifiers\":6144}"
)");
  ModelService model(kCandidates);
  start(model, kApiKey);
  // GNOME asks consent whenever a remote-desktop session starts: none starts at launch, so no
  // dialog (its portal back-end's "Remote desktop") greets the user once the portal answered.
  ASSERT_TRUE(waitUntil([&] {
    return wrenfold_.process().output().find("远程桌面门户") != std::string::npos;
  })) << wrenfold_.process().output();
  const pid_t dialogOwner = busOwner("org.freedesktop.impl.portal.desktop.gnome");
  ASSERT_GT(dialogOwner, 0);
  EXPECT_FALSE(waitUntil([&] { return atspi::shows(dialogOwner, "Remote desktop"); }, 4s))
      << atspi::dump(dialogOwner);
  ASSERT_EQ(wrenfold_.command({"settings"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return atspi::press(wrenfold_.pid(), "page tab", "快捷键"); }))
      << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), "尚未设置")) << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "在 GNOME 中设置快捷键"))
      << atspi::dump(wrenfold_.pid());

  const std::string entry = schema + ".custom-keybinding:" + folder + "wrenfold/";
  EXPECT_TRUE(waitUntil([&] {
    return gsettings({"get", schema, "custom-keybindings"}) ==
           "['" + folder + "custom0/', '" + folder + "wrenfold/']\n";
  })) << gsettings({"get", schema, "custom-keybindings"});
  EXPECT_EQ(gsettings({"get", entry, "binding"}), "'<Control><Alt>space'\n");
  EXPECT_EQ(gsettings({"get", entry, "command"}), "'" + std::string(WRENFOLD_BINARY) + " trigger'\n");
  EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), "Ctrl+Alt+Space（运行 wrenfold trigger）"))
      << atspi::dump(wrenfold_.pid());

  // The shortcut pressed in GNOME Text Editor (GTK 4, native on Wayland): its text is read and
  // takes the candidate through the accessibility write, no consent asked.
  testing::writeAll(reports_ / "gnome-draft.txt", kDraft);
  Process editor({"gnome-text-editor", "--standalone", (reports_ / "gnome-draft.txt").string()},
                 {"GDK_BACKEND=wayland", "XDG_DATA_HOME=" + (reports_ / "editor-data").string()});
  ASSERT_TRUE(waitUntil([&] { return holdsExactly(editor.pid(), kDraft); }, 60s))
      << atspi::dump(editor.pid());
  // On the session's keyboard, again until GNOME has bound it and the editor has the keyboard.
  ASSERT_TRUE(waitUntil([&] {
    const auto press = run({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                            "/org/waylandsession/Keyboard", "--method", "org.waylandsession.Keyboard.Press",
                            "[uint32 0xffe3, 0xffe9, 0x20]"});
    return press.status == 0 && waitUntil([&] { return !model.requests().empty(); }, 2s);
  })) << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[1])) << atspi::dump(wrenfold_.pid());
  EXPECT_NE(model.promptOf(0).find(kDraft), std::string::npos) << model.promptOf(0);
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 2"));
  EXPECT_TRUE(waitUntil([&] { return holdsExactly(editor.pid(), kCandidates[1] + std::string(kDraft)); }))
      << atspi::dump(editor.pid());
  EXPECT_TRUE(waitUntil([&] { return insertions("inserted") == 1; }));
  EXPECT_FALSE(atspi::shows(dialogOwner, "Remote desktop"));

  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "从 GNOME 中移除"));
  EXPECT_TRUE(waitUntil([&] {
    return gsettings({"get", schema, "custom-keybindings"}) == users + "\n";
  })) << gsettings({"get", schema, "custom-keybindings"});
  EXPECT_TRUE(waitUntil([&] {
    return gsettings({"get", entry, "binding"}) == "''\n";
  })) << gsettings({"get", entry, "binding"})
      << gsettings({"get", entry, "command"});
}

// GNOME asks consent when the portal session starts, at the first paste that needs it; its
// dialog is answered by its buttons. Declined, the candidate stays on the clipboard, nothing typed;
// given, the paste arrives and the next asks no more. In a new run (GNOME 43 keeps no consent) a
// consent given once the paste gave up (20 s; candidate on the clipboard) serves the next.
TEST_F(Journeys, GnomeJourneyPastesARefusedCandidateOnceTheUserConsentsAndCopiesItWhenDeclined) {
  const char* compositor = std::getenv("WAYLAND_SESSION_COMPOSITOR");
  if (compositor == nullptr || std::string(compositor) != "gnome") {
    GTEST_SKIP() << "run under scripts/wayland-session --gnome";
  }
  ModelService model(kCandidates);
  const pid_t dialogOwner = busOwner("org.freedesktop.impl.portal.desktop.gnome");
  struct Cycle {
    std::string button;  // as GTK 4 names it (mnemonic, then label); none when no dialog comes
    bool late = false;
  };
  for (const auto& cycles : {std::vector<Cycle>{{"_Cancel Cancel"}, {"_Share Share"}, {""}},
                             std::vector<Cycle>{{"_Share Share", true}, {""}}}) {
    static_cast<void>(wrenfold_.stop());
    start(model, kApiKey);
    FixtureApp target(WRENFOLD_GTK_FIXTURE, {"--mode", "guarded", "--text", kDraft}, reports_.path(),
                      {"GDK_BACKEND=wayland"});
    ASSERT_EQ(target.waitForReport(kDraft, kTimeout), kDraft);
    ASSERT_TRUE(waitUntil([&] { return atspi::placeCaret(target.pid(), "text", "draft"); }));
    std::string expected = kDraft;
    for (const Cycle& cycle : cycles) {
      SCOPED_TRACE(cycle.button + (cycle.late ? ", late" : ""));
      const bool copied = cycle.late || cycle.button == "_Cancel Cancel";
      const auto before = insertions(copied ? "copied" : "inserted");
      ASSERT_EQ(wrenfold_.command({"trigger"}).status, 0);
      ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0])) << atspi::dump(wrenfold_.pid());
      ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 1"));
      if (!cycle.button.empty()) {
        ASSERT_TRUE(atspi::waitForShown(dialogOwner, "Remote desktop")) << atspi::dump(dialogOwner);
        ASSERT_TRUE(!cycle.late || waitUntil([&] { return insertions("copied") == before + 1; }));
        EXPECT_EQ(target.report(), expected) << "typed while the dialog is open";
        ASSERT_TRUE(cycle.button != "_Share Share" ||
                    atspi::press(dialogOwner, "check box", "Allow remote interaction", false));
        // "Share" turns sensitive once the box is checked.
        ASSERT_TRUE(waitUntil([&] { return atspi::press(dialogOwner, "push button", cycle.button, false); }))
            << atspi::dump(dialogOwner);
      }
      EXPECT_TRUE(waitUntil([&] { return insertions(copied ? "copied" : "inserted") == before + 1; }))
          << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
      EXPECT_TRUE(!copied || clipboard() == kCandidates[0]) << clipboard().value_or("nothing");
      expected += copied ? "" : kCandidates[0];
      EXPECT_EQ(target.waitForReport(expected, 5s), expected);
      EXPECT_TRUE(waitUntil([&] { return !atspi::shows(dialogOwner, "Remote desktop"); }));
    }
  }
}

// A field that drops the accessibility write. Under KWin the desktop's RemoteDesktop portal
// gives Wrenfold a keyboard (KDE asks no consent for the keyboard alone): the candidate arrives
// by its Ctrl+V once the compositor gives the field the focus back. weston offers no portal, so
// the candidate stays on the clipboard, and the user's own Ctrl+V (through the compositor's
// seat) pastes it into the native program: the clipboard reached Wayland from XWayland.
TEST_F(Journeys, WaylandJourneyPastesARefusedCandidateThroughThePortalOrLeavesItOnTheClipboard) {
  const char* seat = std::getenv("WAYLAND_SESSION_HOST_DISPLAY");
  const char* compositor = std::getenv("WAYLAND_SESSION_COMPOSITOR");
  const bool kde = compositor != nullptr && std::string(compositor) == "kwin";
  if (std::getenv("WAYLAND_DISPLAY") == nullptr || (seat == nullptr && !kde)) {
    GTEST_SKIP() << "run under scripts/wayland-session";
  }
  ModelService model(kCandidates);
  start(model, kApiKey);
  ASSERT_TRUE(waitUntil([&] { return wrenfold_.process().output().find("填入：") != std::string::npos; }))
      << wrenfold_.process().output();
  EXPECT_EQ(wrenfold_.process().output().find("远程桌面门户") != std::string::npos, kde)
      << wrenfold_.process().output();
  FixtureApp target(WRENFOLD_GTK_FIXTURE, {"--mode", "guarded", "--text", kDraft}, reports_.path(),
                    {"GDK_BACKEND=wayland"});
  ASSERT_EQ(target.waitForReport(kDraft, kTimeout), kDraft);
  ASSERT_TRUE(waitUntil([&] { return atspi::placeCaret(target.pid(), "text", "draft"); }));

  ASSERT_EQ(wrenfold_.command({"trigger"}).status, 0);
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0])) << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 1"));
  EXPECT_TRUE(waitUntil([&] { return insertions(kde ? "inserted" : "copied") == 1; }))
      << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
  const std::string expected = std::string(kDraft) + kCandidates[0];
  if (kde) {  // read back by an independent client of the accessibility bus
    EXPECT_TRUE(waitUntil([&] { return holdsExactly(target.pid(), expected); })) << atspi::dump(target.pid());
  } else {
    EXPECT_EQ(target.report(), kDraft) << "nothing typed into the program";
    // weston carries XWayland's clipboard over asynchronously, which lags in a slow (sanitizer)
    // build: a Ctrl+V before it pastes nothing, and the user would press it again.
    for (int press = 0; press < 3 && target.report() != expected; ++press) {
      ASSERT_EQ(run({"xdotool", "key", "ctrl+v"}, {std::string("DISPLAY=") + seat}).status, 0);
      static_cast<void>(target.waitForReport(expected, 5s));
    }
  }
  EXPECT_EQ(target.waitForReport(expected, kTimeout), expected);
  if (!kde) {
    return;
  }
  // The portal goes away under the running session (as when it restarts, or the user stops the
  // session): the next paste is refused and reported "copied", nothing typed; the one after it
  // starts a new session and arrives.
  const pid_t portal = busOwner("org.freedesktop.portal.Desktop");
  ASSERT_GT(portal, 0);
  ASSERT_EQ(::kill(portal, SIGTERM), 0);
  for (const auto& [mode, text] :
       {std::pair{"copied", expected}, std::pair{"inserted", expected + kCandidates[0]}}) {
    SCOPED_TRACE(mode);
    const auto before = insertions(mode);
    ASSERT_EQ(wrenfold_.command({"trigger"}).status, 0);
    ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0])) << atspi::dump(wrenfold_.pid());
    ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 1"));
    EXPECT_TRUE(waitUntil([&] { return insertions(mode) == before + 1; }))
        << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
    EXPECT_EQ(target.waitForReport(text, 5s), text);
  }
}

// Two windows of one program (mousepad, one process): the user triggers in A, clicks into B
// while the model still answers, comes back to the panel and chooses. The candidate goes into
// A alone, as the saved files show.
TEST_F(Journeys, WindowJourneyInsertsIntoTheWindowTheCycleStartedFromNotTheOneClickedSince) {
  if (run({"which", "mousepad"}).status != 0) {
    GTEST_SKIP() << "mousepad is not installed (Debian package mousepad)";
  }
  ModelService model(kCandidates, 3s);
  start(model, kApiKey);
  const auto a = reports_ / "window-A.txt";
  const auto b = reports_ / "window-B.txt";
  testing::writeAll(a, "甲窗口：周报draft v1，");
  testing::writeAll(b, "乙窗口：会议纪要（未定稿）");
  Process mousepad({"mousepad", "--opening-mode=window", a.string(), b.string()});
  std::optional<std::string> windowA;
  std::optional<std::string> windowB;
  ASSERT_TRUE(waitUntil([&] {
    return (windowA = windowNamed("window-A")) && (windowB = windowNamed("window-B"));
  })) << mousepad.output();
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", *windowA}));
  ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
  ASSERT_TRUE(waitUntil([&] { return holdsExactly(mousepad.pid(), "甲窗口：周报draft v1，"); }));

  doubleTapAlt();
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; }));
  ASSERT_TRUE(xdotool({"mousemove", "--window", *windowB, "200", "150", "click", "1"}));
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowB; }));
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0]));
  ASSERT_TRUE(pressInOverlay({"Return"}));
  EXPECT_TRUE(waitUntil([&] { return insertions("inserted") == 1; }))
      << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
  // B first: once A's file is written, so is B's, had anything gone into it.
  for (const auto& window : {*windowB, *windowA}) {
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
  }
  EXPECT_TRUE(waitUntil([&] {
    return testing::readAll(a) == std::string("甲窗口：周报draft v1，") + kCandidates[0];
  })) << testing::readAll(a);
  EXPECT_EQ(testing::readAll(b), "乙窗口：会议纪要（未定稿）");
}

// Through Fcitx 5 with Wrenfold's addon loaded from the build tree, mousepad (GTK 3) talking to
// it through its input-method module: the user triggers in window A, clicks into window B while
// the model still answers, comes back to the panel and chooses. The candidate is committed into
// A's input context alone, as the saved files show; the clipboard keeps its bytes.
TEST_F(Journeys, InputMethodJourneyCommitsIntoTheRememberedFieldWithoutTheClipboard) {
  for (const auto& [program, package] : {std::pair{"fcitx5", "fcitx5"}, std::pair{"mousepad", "mousepad"}}) {
    if (run({"which", program}).status != 0) {
      GTEST_SKIP() << program << " is not installed (Debian package " << package << ")";
    }
  }
  if (std::string(WRENFOLD_FCITX5_DIR).empty()) {
    GTEST_SKIP()
        << "the input-method addon was not built (Debian packages libfcitx5core-dev fcitx5-modules-dev)";
  }
  const std::string addons = std::string(WRENFOLD_FCITX5_DIR) + "/lib:/usr/lib/x86_64-linux-gnu/fcitx5";
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // The addon answers only the executables it is told of: this build's Wrenfold, and gdbus, the
  // test's witness of what it would remember.
  const std::string gdbus = run({"which", "gdbus"}).output;
  Process fcitx(
      {"fcitx5", "--disable=wayland,waylandim,kimpanel,notificationitem,classicui"},
      {"FCITX_ADDON_DIRS=" + addons,
       std::string("XDG_DATA_DIRS=") + WRENFOLD_FCITX5_DIR +
           "/share:" + (dataDirs ? dataDirs : "/usr/local/share:/usr/share"),
       std::string("WRENFOLD_IM_CALLERS=") + WRENFOLD_BINARY + ":" + gdbus.substr(0, gdbus.find('\n'))});
  const auto remembered = [] {  // what the addon would remember now, asked as another client
    return run({"gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/wrenfold",
                "--method", "org.wrenfold.InputMethod1.Remember", "test"})
        .output;
  };
  // Asked only once it owns its name: a call before would have the bus start a second Fcitx,
  // without the addon, from its activation file.
  ASSERT_TRUE(waitUntil([] {
    return run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.fcitx.Fcitx5"})
               .output == "(true,)\n";
  })) << fcitx.output();
  ASSERT_TRUE(waitUntil([&] { return remembered().starts_with("(uint64 0,"); })) << fcitx.output();
  // Any other program is turned away: it could type into the user's field and read its text.
  const Exit stranger = run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5",
                             "/wrenfold", "org.wrenfold.InputMethod1.Remember", "string:test"});
  EXPECT_NE(stranger.status, 0);
  EXPECT_NE(stranger.output.find("AccessDenied"), std::string::npos) << stranger.output;
  // What the settings ask: whether the caller would be answered.
  EXPECT_NE(run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/wrenfold",
                 "org.wrenfold.InputMethod1.Allowed"})
                .output.find("boolean false"),
            std::string::npos);
  EXPECT_EQ(run({"gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/wrenfold",
                 "--method", "org.wrenfold.InputMethod1.Allowed"})
                .output,
            "(true,)\n");

  const std::vector<std::string> candidates{"好的，周五下午三点见。Thanks", "收到（稍后回复）"};
  ModelService model(candidates, 3s);
  start(model, kApiKey);
  const std::string original = "剪贴板原文：Room 302，周三（下午）。";
  testing::writeAll(reports_ / "clip.txt", original);
  Process clip({"xclip", "-quiet", "-selection", "clipboard", "-i", (reports_ / "clip.txt").string()});
  ASSERT_TRUE(waitUntil([&] { return clipboard() == original; }));
  const auto a = reports_ / "im-A.txt";
  const auto b = reports_ / "im-B.txt";
  testing::writeAll(a, "甲：周报draft v2，");
  testing::writeAll(b, "乙：会议纪要（未定稿）");
  Process mousepad({"mousepad", "--opening-mode=window", a.string(), b.string()},
                   {"GTK_IM_MODULE=fcitx", "QT_IM_MODULE=fcitx", "XMODIFIERS=@im=fcitx"});
  std::optional<std::string> windowA;
  std::optional<std::string> windowB;
  ASSERT_TRUE(waitUntil([&] { return (windowA = windowNamed("im-A")) && (windowB = windowNamed("im-B")); }))
      << mousepad.output();
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", *windowA}));
  ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
  ASSERT_TRUE(waitUntil([&] { return remembered().ends_with("'mousepad')\n"); })) << remembered();

  doubleTapAlt();
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; }));
  ASSERT_TRUE(xdotool({"mousemove", "--window", *windowB, "200", "150", "click", "1"}));
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowB; }));
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), candidates[0]));
  ASSERT_TRUE(pressInOverlay({"Return"}));
  const auto log = wrenfold_.dataFolder() / "logs" / "app.log";
  const auto throughInputMethod = [&] {  // insertions the log says went through it
    const std::string text = testing::readAll(log);
    std::ptrdiff_t count = 0;
    for (auto at = text.find("input method confirmed;"); at != std::string::npos;
         at = text.find("input method confirmed;", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_TRUE(waitUntil([&] { return insertions("inserted") == 1 && throughInputMethod() == 1; }))
      << testing::readAll(log);
  for (const auto& window : {*windowB, *windowA}) {
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
  }
  EXPECT_TRUE(waitUntil([&] {
    return testing::readAll(a) == std::string("甲：周报draft v2，") + candidates[0];
  })) << testing::readAll(a);
  EXPECT_EQ(testing::readAll(b), "乙：会议纪要（未定稿）");
  EXPECT_EQ(clipboard(), original);

  // Another program's window, its text clicked at `click` (activating the window alone does not
  // always give the text's input context the focus) and its caret at the end: the cycle's
  // candidate goes in through the input method, and the window is the active one again.
  std::size_t cycles = 1;
  const auto cycleThroughInputMethod = [&](const std::string& window, const std::string& program,
                                           std::pair<int, int> click) {
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(click.first),
                         std::to_string(click.second), "click", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
    ASSERT_TRUE(waitUntil([&] { return remembered().ends_with("'" + program + "')\n"); }, 60s))
        << remembered();
    doubleTapAlt();
    ++cycles;
    ASSERT_TRUE(waitUntil([&] { return model.requests().size() == cycles; }, 60s));
    ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), candidates[0]));
    ASSERT_TRUE(pressInOverlay({"Return"}));
    EXPECT_TRUE(waitUntil([&] { return throughInputMethod() == static_cast<std::ptrdiff_t>(cycles); }))
        << testing::readAll(log);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }));
  };

  // The same through Qt 5's module (GTK 4's: see docs/architecture.md).
  if (run({"which", "kwrite"}).status != 0) {
    GTEST_SKIP() << "kwrite is not installed (Debian package kwrite)";
  }
  const auto file = reports_ / "im-kwrite.txt";
  testing::writeAll(file, "丙：发布会draft，");
  Process kwrite({"kwrite", file.string()}, {"QT_IM_MODULE=fcitx"});
  std::optional<std::string> window;
  ASSERT_TRUE(waitUntil([&] { return (window = windowNamed("im-kwrite")).has_value(); }, 60s))
      << kwrite.output();
  cycleThroughInputMethod(*window, "kwrite", std::pair{200, 150});
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
  EXPECT_TRUE(waitUntil([&] {
    return testing::readAll(file).starts_with(std::string("丙：发布会draft，") + candidates[0]);
  })) << testing::readAll(file);
  EXPECT_EQ(clipboard(), original);

  // And through GTK 3's module into Chromium's page, whose field has an input context with the
  // focus once it is clicked; the page's own script shows what the field holds in its title.
  if (!std::filesystem::exists(testing::kChromium)) {
    GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  }
  const auto page = reports_ / "im-page.html";
  testing::writeAll(page, R"(<html><head><meta charset="utf-8"><title>im-page</title></head><body>
<textarea style="position: fixed; inset: 0; width: 100%; height: 100%" oninput="document.title = 'im-page:' + this.value">丁：报价单draft，</textarea></body></html>)");
  const auto chromium = testing::startChromium(reports_.path(), "file://" + page.string(), true,
                                               {"GTK_IM_MODULE=fcitx", "XMODIFIERS=@im=fcitx"});
  std::optional<std::string> browser;
  ASSERT_TRUE(waitUntil([&] { return (browser = windowNamed("im-page")).has_value(); }, 60s))
      << chromium->output();
  cycleThroughInputMethod(*browser, "chromium", std::pair{300, 300});  // the page, not the toolbar
  if (HasFatalFailure()) {
    return;
  }
  EXPECT_TRUE(waitUntil([&] {
    return run({"xdotool", "getwindowname", *browser})
        .output.starts_with(std::string("im-page:丁：报价单draft，") + candidates[0]);
  })) << run({"xdotool", "getwindowname", *browser}).output;
  EXPECT_EQ(clipboard(), original);

  // GNOME Text Editor, through GTK 4's module: as in Chromium, its text's input context has the
  // focus once the text is clicked.
  if (run({"which", "gnome-text-editor"}).status != 0) {
    GTEST_SKIP() << "gnome-text-editor is not installed (Debian package gnome-text-editor)";
  }
  const auto draft = reports_ / "im-gte.txt";
  testing::writeAll(draft, "戊：周会纪要draft，");
  Process editor({"gnome-text-editor", "--standalone", draft.string()},
                 {"GTK_IM_MODULE=fcitx", "XDG_DATA_HOME=" + (reports_ / "data").string(),
                  "XDG_STATE_HOME=" + (reports_ / "state").string()});
  std::optional<std::string> editorWindow;
  ASSERT_TRUE(waitUntil([&] { return (editorWindow = windowNamed("im-gte")).has_value(); }, 60s))
      << editor.output();
  // Clicked before its text is loaded, it puts the caret back at the start once it is.
  ASSERT_TRUE(waitUntil([&] { return atspi::holdsText(editor.pid(), "周会纪要draft"); }, 60s))
      << atspi::dump(editor.pid());
  cycleThroughInputMethod(*editorWindow, "gnome-text-editor", std::pair{300, 300});
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
  EXPECT_TRUE(waitUntil([&] {
    return testing::readAll(draft).starts_with(std::string("戊：周会纪要draft，") + candidates[0]);
  })) << testing::readAll(draft);
  EXPECT_EQ(clipboard(), original);
}

// KDE Plasma's Wayland session with Fcitx 5 as its input method, started by KWin (as Plasma's
// "virtual keyboard" setting does) with Wrenfold's addon from the build tree, and a native Wayland
// Qt program typing through Fcitx's Qt module: the candidate is committed through the addon into
// the field the cycle started from, as the program itself reports, and confirmed from the text
// Fcitx reports around the caret.
TEST_F(Journeys, KdeInputMethodJourneyCommitsIntoANativeWaylandQtField) {
  const char* compositor = std::getenv("WAYLAND_SESSION_COMPOSITOR");
  if (compositor == nullptr || std::string(compositor) != "kwin" ||
      std::getenv("WAYLAND_SESSION_INPUT_METHOD") == nullptr) {
    GTEST_SKIP() << "run under scripts/wayland-session --kwin with WAYLAND_SESSION_INPUT_METHOD";
  }
  if (std::string(WRENFOLD_FCITX5_DIR).empty()) {
    GTEST_SKIP()
        << "the input-method addon was not built (Debian packages libfcitx5core-dev fcitx5-modules-dev)";
  }
  ASSERT_TRUE(waitUntil([] {
    return run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.fcitx.Fcitx5"})
               .output == "(true,)\n";
  })) << "KWin did not start Fcitx 5";
  presetKdeShortcut();
  ModelService model(kCandidates);
  start(model, kApiKey);
  ASSERT_TRUE(waitUntil(kdeShortcutRegistered)) << kdeShortcuts("allShortcutInfos", {}).output;

  FixtureApp target(WRENFOLD_QT_FIXTURE, {"--mode", "lineedit", "--text", kDraft}, reports_.path(),
                    {"QT_QPA_PLATFORM=wayland", "QT_IM_MODULE=fcitx"});
  ASSERT_EQ(target.waitForReport(kDraft, kTimeout), kDraft);
  ASSERT_TRUE(waitUntil([&] { return atspi::placeCaret(target.pid(), "", "draft"); }))
      << atspi::dump(target.pid());
  const auto trigger = kdeShortcuts("invokeShortcut", {"showAssistant"});
  ASSERT_EQ(trigger.status, 0) << trigger.output;
  const auto log = wrenfold_.dataFolder() / "logs" / "app.log";
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 1; })) << testing::readAll(log);
  EXPECT_NE(model.promptOf(0).find(kDraft), std::string::npos) << model.promptOf(0);
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[1])) << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "填入候选 2")) << atspi::dump(wrenfold_.pid());

  const std::string expected = std::string(kDraft) + kCandidates[1];
  EXPECT_EQ(target.waitForReport(expected, kTimeout), expected);
  EXPECT_TRUE(waitUntil([&] {
    return testing::readAll(log).find("input method confirmed; result inserted") != std::string::npos;
  })) << testing::readAll(log);
}

TEST_F(Journeys, PasteJourneyFillsAFieldThatRefusesAccessibilityWritesAndRestoresTheClipboard) {
  ModelService model(kCandidates);
  start(model, kApiKey);
  const std::string html = "<p><b>原有</b>的富文本</p>";
  FixtureApp owner(WRENFOLD_QT_FIXTURE, {"--mode", "clipboard", "--text", "原有的纯文本", "--html", html},
                   reports_.path());
  ASSERT_EQ(owner.waitForReport("ready", kTimeout), "ready");
  ASSERT_TRUE(waitUntil([&] { return clipboard("text/html") == html && clipboard() == "原有的纯文本"; }));
  const auto target = startTarget("guarded", kDraft, reports_.path());

  doubleTapAlt();
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0]));
  ASSERT_TRUE(pressInOverlay({"Return"}));

  const std::string expected = std::string(kDraft) + kCandidates[0];
  EXPECT_EQ(target->waitForReport(expected, kTimeout), expected);
  EXPECT_TRUE(waitUntil([&] { return clipboard() == "原有的纯文本" && clipboard("text/html") == html; }))
      << "the clipboard holds " << clipboard().value_or("nothing");
  expectEventually("insert.success");
  EXPECT_EQ(target->report(), expected) << "pasted once";

  // A program whose field cannot be read (GTK kept off the accessibility bus): once it has
  // fetched the candidate, the user's image or file list is on the clipboard again, byte for byte.
  std::string picture(300 * 1024, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<char>((i * 7919u) >> 5);
  }
  const std::vector<std::pair<std::string, std::string>> owned{
      {"image/png", picture}, {"text/uri-list", "file:///home/用户/报告（终稿）v2.png\r\n"}};
  for (const auto& [type, content] : owned) {
    SCOPED_TRACE(type);
    FixtureApp hidden(WRENFOLD_GTK_FIXTURE, {"--mode", "entry", "--text", "草稿"}, reports_.path(),
                      {"NO_AT_BRIDGE=1"});
    ASSERT_EQ(hidden.waitForReport("草稿", kTimeout), "草稿");
    testing::writeAll(reports_.path() / "owned", content);
    ASSERT_EQ(
        run({"xclip", "-selection", "clipboard", "-t", type, "-in", (reports_.path() / "owned").string()})
            .status,
        0);
    ASSERT_TRUE(waitUntil([&] { return clipboard(type) == content; }));
    ASSERT_TRUE(xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(hidden.pid()),
                         "--name", "^Wrenfold fixture: entry$", "windowactivate", "--sync"}) &&
                xdotool({"key", "End"}));
    const auto pastedBefore = insertions("pasted");
    doubleTapAlt();
    ASSERT_TRUE(pressInOverlay({"Return"}));
    EXPECT_TRUE(waitUntil([&] {
      return hidden.report().value_or("").find(kCandidates[0]) != std::string::npos;
    })) << hidden.report().value_or("");
    EXPECT_TRUE(waitUntil([&] { return insertions("pasted") == pastedBefore + 1; }));
    EXPECT_TRUE(waitUntil([&] { return clipboard(type) == content; }))
        << clipboard("TARGETS").value_or("") << clipboard(type).value_or("none");
  }
}

TEST_F(Journeys, FailureJourneyAsksForAKeyThenRegeneratesOnceOneIsSaved) {
  ModelService model(kCandidates);
  start(model, "");
  const auto target = startTarget("entry", kDraft, reports_.path());

  doubleTapAlt();
  ASSERT_TRUE(atspi::waitForShown(wrenfold_.pid(), kMissingKey));
  ASSERT_EQ(model.requests().size(), 1U);
  EXPECT_EQ(model.requests()[0].header("Authorization"), std::nullopt);

  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "打开设置"));
  std::optional<std::string> settings;
  ASSERT_TRUE(waitUntil([&] {
    return (settings = visibleWindow(wrenfold_.pid(), "Wrenfold 设置")).has_value();
  })) << "the settings window did not open: "
      << wrenfold_.process().output() << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", *settings}));
  // The overlay floats over every window, but must not cover the settings opened from it.
  const auto overlay = wrenfold_.overlayWindow();
  ASSERT_TRUE(overlay) << "the overlay went away when the settings opened";
  ASSERT_TRUE(waitUntil([&] { return stackedAbove(*settings, *overlay); }))
      << "the overlay covers the settings";
  ASSERT_TRUE(waitUntil([&] { return atspi::click(wrenfold_.pid(), "password text", "API Key"); }))
      << atspi::dump(wrenfold_.pid());
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "sk-typed-in-settings"}));
  ASSERT_TRUE(atspi::press(wrenfold_.pid(), "push button", "保存更改"));
  ASSERT_TRUE(waitUntil([&] {
    const auto config = wrenfold_.config();
    return config && config->value("apiKey", "") == "sk-typed-in-settings";
  })) << "the key was not saved: "
      << testing::readAll(wrenfold_.dataFolder() / "config.json") << "\n"
      << atspi::dump(wrenfold_.pid());

  ASSERT_TRUE(wrenfold_.overlayWindow()) << "the overlay went away while the settings were open";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", *overlay}));
  ASSERT_TRUE(xdotool({"key", "ctrl+r"}));
  for (const auto& candidate : kCandidates) {
    EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), candidate)) << candidate;
  }
  EXPECT_FALSE(atspi::shows(wrenfold_.pid(), kMissingKey));
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-typed-in-settings");
  EXPECT_NE(model.promptOf(0).find(kDraft), std::string::npos)
      << "the context read for the first try is kept";
  EXPECT_EQ(target->report(), kDraft);
}

TEST_F(Journeys, RefusalJourneyReadsNothingFromAPasswordFieldOrAWallet) {
  ModelService model(kCandidates);
  start(model, kApiKey);
  const std::string secret = "hunter2-密码";
  {
    const auto login = startTarget("login", secret, reports_.path());
    doubleTapAlt();
    EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), "当前输入目标被保护：密码输入框不允许运行"));
  }
  const std::string balance = "余额 12345.67";
  const auto wallet = startTarget("wallet", balance, reports_.path());
  doubleTapAlt();
  EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), "当前输入目标被保护：敏感应用不允许自动读取或填入"))
      << testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");

  EXPECT_TRUE(model.requests().empty()) << "the model service was called";
  for (const auto& node : atspi::nodes(wrenfold_.pid())) {
    EXPECT_EQ(node.text.find(secret), std::string::npos) << "the password reached the overlay";
    EXPECT_EQ(node.text.find(balance), std::string::npos) << "the wallet's text reached the overlay";
  }
  const auto log = testing::readAll(wrenfold_.dataFolder() / "logs" / "app.log");
  EXPECT_EQ(log.find(secret), std::string::npos);
  EXPECT_EQ(log.find(balance), std::string::npos);
  EXPECT_FALSE(contains(wrenfold_.events(), "generate.success"));
  EXPECT_EQ(wallet->report(), balance);
}

TEST_F(Journeys, OneInstanceTakesTriggerAndSettingsRequestsAndTurnsASecondStartAway) {
  for (const char* request : {"trigger", "settings"}) {
    const Exit alone = wrenfold_.command({request});
    EXPECT_NE(alone.status, 0) << request;
    EXPECT_NE(alone.output.find(kNotRunning), std::string::npos) << request << ": " << alone.output;
  }

  ModelService model(kCandidates);
  start(model, kApiKey);
  const auto target = startTarget("entry", kDraft, reports_.path());

  const Exit trigger = wrenfold_.command({"trigger"});
  EXPECT_EQ(trigger.status, 0) << trigger.output;
  ASSERT_TRUE(wrenfold_.waitForOverlay()) << "`wrenfold trigger` did not open the overlay";
  EXPECT_TRUE(atspi::waitForShown(wrenfold_.pid(), kCandidates[0]));
  EXPECT_NE(model.promptOf(0).find(kDraft), std::string::npos);
  ASSERT_TRUE(pressInOverlay({"Escape"}));
  EXPECT_TRUE(waitUntil([&] { return !wrenfold_.overlayWindow(); }));

  const Exit settings = wrenfold_.command({"settings"});
  EXPECT_EQ(settings.status, 0) << settings.output;
  EXPECT_TRUE(waitUntil([&] { return visibleWindow(wrenfold_.pid(), "Wrenfold 设置").has_value(); }))
      << "`wrenfold settings` did not open the settings window";

  const Exit second = wrenfold_.command({});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("Wrenfold 已在运行。"), std::string::npos) << second.output;
  EXPECT_FALSE(wrenfold_.process().wait(0ms)) << "the first instance ended";
  EXPECT_EQ(target->report(), kDraft);
}

}  // namespace
}  // namespace wrenfold::e2e
