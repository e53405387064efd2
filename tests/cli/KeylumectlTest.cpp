// keylumectl run as a process against the virtual keyboard's state file: what
// each command leaves in the keyboard's memory, what it prints, what it sends,
// and that usage errors and a missing keyboard change nothing.
#include "device/CrossProcessLock.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "device/virtual/VirtualKeyboard.h"
#include "ProcessOutput.h"
#include "SaveTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs copies of the built keylumectl as child processes against a virtual keyboard kept in an XML
// state file inside a fresh temporary folder. It checks exit codes, standard output, standard
// error, the traced requests and the keyboard memory left behind. The fixture spawns each run with
// posix_spawn and sends its output to files, which Finish reads back after waitpid; Start and
// Finish are separate so that several runs can overlap. Tests build keyboard states with
// FactoryKeyboardState, SetKeyWord and MacroBytes, store them with SetKeyboard before a run and
// compare Keyboard() afterwards. environ, declared here, hands the test's own environment to each
// child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Truncates and rewrites the file on each call; a failure to open is not reported here, so it only
// shows up in a later read.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Splits on newlines: a final newline adds no empty line and empty text gives no lines, so a count
// of lines is a count of printed records.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The library each test starts with: one group, id 4, named Hello, repeat 2, with two A events
// (state 1 with delay 400, then state 0 with delay 5), which the macros listing prints as Av400
// A^5.
constexpr const char* kMacroXml = R"(<?xml version="1.0"?>
<record page="0" gpsel="0" singlekey="0" funcsel="-1" cmbtype="0" cmbsel="-1" dlmode="0" playmode="0" period="10">
	<group id="4" repeat="2" name="Hello">
		<item name="A" code="30" delay="400" state="1" />
		<item name="A" code="30" delay="5" state="0" />
	</group>
</record>
)";

// One function, Mute, and one combination, Copy, which names functions and names combos list
// exactly; 74565 is 0x12345, and assigning Mute is expected to give the key word 0x2345.
constexpr const char* kConfigXml = R"(<?xml version="1.0"?>
<funkey><key name="Mute" code="74565" /></funkey>
<combkey><key name="Copy" code="29:1,6:0" /></combkey>
)";

// A folder holding a copy of the tool, its config.xml and macro.xml and the
// keyboard's state file.
class KeylumectlTest : public ::testing::Test {
protected:
    // Each test gets its own folder from mkdtemp, so runs never share files. The copy of the tool
    // sits beside config.xml, which the paths test shows makes it portable, keeping its library
    // beside it. The state file starts as the factory keyboard.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "keylumectl-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string whose
        // data() is passed.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::copy_file(KEYLUMECTL, folder_ / "keylumectl");
        WriteFile(folder_ / "config.xml", kConfigXml);
        WriteFile(folder_ / "macro.xml", kMacroXml);
        SetKeyboard(FactoryKeyboardState());
    }
    // remove_all also takes the outputs and any files a test made; a test that makes the folder
    // read-only gives write permission back first so this can succeed.
    void TearDown() override { fs::remove_all(folder_); }

    // The socket options are stored in the same file as the memory; default options give a
    // keyboard that answers normally.
    void SetKeyboard(const VirtualKeyboardState& state, const VirtualSocket& socket = {}) {
        WriteFile(StateFile(), KeyboardStateToXml(state, socket));
    }
    // A state file that no longer parses fails the test here and yields an empty state, so the
    // comparison that follows also fails instead of crashing.
    VirtualKeyboardState Keyboard() const {
        const auto state = KeyboardStateFromXml(ReadFile(StateFile()));
        EXPECT_TRUE(state.has_value());
        return state.value_or(VirtualKeyboardState{});
    }
    fs::path StateFile() const { return folder_ / "state.xml"; }

    // Runs the tool on the state file (simulated unless told otherwise). With
    // whileRunning, calls it once the tool has started and then stops the
    // tool with SIGTERM.
    Result Run(std::vector<std::string> arguments, bool simulated = true,
               const std::function<void()>& whileRunning = {}) {
        const pid_t pid = Start(std::move(arguments), simulated);
        // A spawn failure gives a default-made Result without waiting on anything.
        if (pid == 0) return {};
        // whileRunning blocks until it has seen what it needs. SIGTERM is sent even when an ASSERT
        // inside the callback returned early, so Finish never waits on a tool that was never told
        // to stop.
        if (whileRunning) {
            whileRunning();
            ::kill(pid, SIGTERM);
        }
        return Finish(pid);
    }

    // Starts the tool without waiting for it; its output goes to out.txt and
    // err.txt, or with a name to NAME.out and NAME.err. 0 when it could not start.
    pid_t Start(std::vector<std::string> arguments, bool simulated = true, const std::string& name = {}) {
        // argv[0] is the full path because posix_spawn, unlike posix_spawnp, does not search PATH.
        std::vector<std::string> all{(folder_ / "keylumectl").string()};
        // With simulated set, --simulate=FILE goes before the test's arguments; tests that pass
        // their own --simulate set simulated to false so that it appears only once.
        if (simulated) all.push_back("--simulate=" + StateFile().string());
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The char pointers point into the strings of all, which stay alive until posix_spawn has
        // started the child.
        for (std::string& argument : all) argv.push_back(argument.data());
        // The argument list handed to the new program must end with a null pointer.
        argv.push_back(nullptr);
        const auto [out, err] = OutputFiles(name);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output files are truncated on every start, so a run never sees text left by the run
        // before; named runs get their own pair so that concurrent tools never write into the same
        // file.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Without input_ the child inherits the test's standard input.
        if (!input_.empty()) posix_spawn_file_actions_addopen(&actions, 0, input_.c_str(), O_RDONLY, 0);
        pid_t pid = 0;
        // environ passes the test's environment unchanged; tests that need another environment use
        // RunWithEnvironment.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // 0 marks failure because it is never a child's pid.
        return spawned == 0 ? pid : 0;
    }

    // Waits for exactly this child, so children started together can be finished in any order.
    Result Finish(pid_t pid, const std::string& name = {}) {
        Result result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A death by signal is reported the way shells do, as 128 plus the signal: a tool killed
        // by SIGTERM (15) shows 143, so a watch run that exits 0 handled the signal itself.
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const auto [out, err] = OutputFiles(name);
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    // An empty name means the shared out.txt and err.txt, which Printed polls; the name tool3, for
    // example, gets tool3.out and tool3.err.
    std::pair<std::string, std::string> OutputFiles(const std::string& name) const {
        if (name.empty()) return {(folder_ / "out.txt").string(), (folder_ / "err.txt").string()};
        return {(folder_ / (name + ".out")).string(), (folder_ / (name + ".err")).string()};
    }

    // Waits (at most 20 s) until the running tool's output holds text.
    bool Printed(const std::string& text) const {
        // Polls out.txt every 20 ms, so it only works for unnamed runs; each poll reads the whole
        // file, which stays small for watch's few lines.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadFile(folder_ / "out.txt").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The test's own temporary folder, deleted in TearDown.
    fs::path folder_;
    fs::path input_;  // the tool's standard input when set
};

using Address = std::pair<int, int>;  // command, index

// The read requests and the write commands in a trace, in order.
std::vector<Address> TracedReads(const std::string& trace) {
    std::vector<Address> reads;
    for (const std::string& line : Lines(trace)) {
        std::istringstream words(line);
        std::string kind;
        int command = 0, index = 0;
        words >> kind >> std::hex >> command >> std::dec >> index;
        // Each trace line is read as kind, command in hex and index in decimal. A set whose
        // command has bit 0x80 is a read request for command & 0x7F, so "set 81 0 0 90" gives the
        // address (1, 0). The get echoes are skipped.
        if (kind == "set" && (command & 0x80)) reads.emplace_back(command & 0x7F, index);
    }
    return reads;
}

std::vector<int> TracedWrites(const std::string& trace) {
    std::vector<int> writes;
    for (const std::string& line : Lines(trace)) {
        std::istringstream words(line);
        std::string kind;
        int command = 0;
        words >> kind >> std::hex >> command;
        // Only the kind and the command are parsed; a set whose command lacks bit 0x80 counts as a
        // write of that command number.
        if (kind == "set" && !(command & 0x80)) writes.push_back(command);
    }
    return writes;
}

// The addresses of one whole read of the keyboard, in the order the info trace shows. It reads
// command 1, then command 3 for each of 12 modes, then command 8. Then, for each of 3 profiles,
// command 5 twelve times followed by command 4 for that profile. Last come commands 6 and 9 and
// command 7 at the selected custom slot: 1 + 12 + 1 + 3 × 13 + 3 = 56 addresses.
std::vector<Address> FullRead(int customSlot) {
    std::vector<Address> reads{{1, 0}};
    for (int m = 0; m < 12; ++m) reads.emplace_back(3, m);
    reads.emplace_back(8, 0);
    for (int p = 0, r = 0; p < 3; ++p) {
        // r keeps counting across profiles, so profile 0's modes are reads 0 to 11, profile 1's
        // are 12 to 23 and profile 2's are 24 to 35.
        for (int m = 0; m < 12; ++m, ++r) reads.emplace_back(5, r);
        reads.emplace_back(4, p);
    }
    reads.emplace_back(6, 0);
    reads.emplace_back(9, 0);
    // The custom-slot read uses the selected slot, so after a paint on slot 2 the verifying read
    // ends with (7, 2).
    reads.emplace_back(7, customSlot);
    return reads;
}

TEST_F(KeylumectlTest, InfoReadsTheKeyboardInOrderAndPrintsItCleanly) {
    const Result result = Run({"--trace", "info"});
    // A plain info only reads: the whole read in order and not one write.
    ASSERT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(TracedReads(result.err), FullRead(0));
    EXPECT_TRUE(TracedWrites(result.err).empty());
    // Each request is answered with its own echo, and nothing else is traced.
    const std::vector<std::string> lines = Lines(result.err);
    // Each request is traced as a set line followed by its get echo, so 56 reads give exactly 112
    // lines.
    ASSERT_EQ(lines.size(), 2 * FullRead(0).size());
    EXPECT_EQ(lines[0], "set 81 0 0 90");
    EXPECT_EQ(lines[1], "get 81 0 0");
    // The second-to-last line is the request for the last address, the custom-slot read (7, 0),
    // with bit 0x80 set.
    EXPECT_EQ(lines[lines.size() - 2], "set 87 0 0 432");

    // Low-level device messages stay out of the normal output.
    EXPECT_EQ(result.out.find("open dev"), std::string::npos);
    EXPECT_EQ(result.out.find("enum interface"), std::string::npos);
    EXPECT_EQ(Lines(result.out)[0], "connection: 2 (connected)");
    EXPECT_NE(result.out.find("profiles: *P0 P1 P2\n"), std::string::npos);
    EXPECT_NE(result.out.find("*  0  Static"), std::string::npos);
    EXPECT_NE(result.out.find("custom slot: 0\n"), std::string::npos);

    const Result json = Run({"--json", "info"});
    ASSERT_EQ(json.exit, 0);
    // rfind at 0 tests the start: the JSON must open with exactly these fields, in this order.
    EXPECT_EQ(json.out.rfind("{\"connection\":2,\"macroSlots\":16,\"profiles\":[\"P0\",\"P1\",\"P2\"],"
                             "\"activeProfile\":0,\"modes\":[{\"position\":0,\"name\":\"Static\",\"flags\":68},",
                             0),
              0u);
    EXPECT_NE(json.out.find(",\"selectedMode\":0,\"register\":{\"speed\":"), std::string::npos);
    // The last 17 characters are ,"customSlot":0} and the newline, so customSlot is the final
    // field and the object ends the output.
    EXPECT_EQ(json.out.substr(json.out.size() - 17), ",\"customSlot\":0}\n");
    // Reading alone changes nothing in the keyboard's memory.
    EXPECT_EQ(Keyboard(), FactoryKeyboardState());
}

// Builds the raw macro record the keyboard would hold. The name bytes go at kMacroNameAt without a
// terminator, then the repeat byte and the event count, then 3 bytes per event from
// kMacroEventsAt. Every other byte stays zero. Each event vector must hold at least 3 bytes.
firmware::MacroRecord MacroBytes(const char* name, uint8_t repeat, const std::vector<std::vector<uint8_t>>& events) {
    firmware::MacroRecord bytes{};
    std::memcpy(bytes.data() + firmware::kMacroNameAt, name, std::strlen(name));
    bytes[firmware::kMacroRepeatAt] = repeat;
    bytes[firmware::kMacroEventCountAt] = static_cast<uint8_t>(events.size());
    for (size_t e = 0; e < events.size(); ++e)
        std::memcpy(bytes.data() + firmware::kMacroEventsAt + 3 * e, events[e].data(), 3);
    return bytes;
}

// Key words are stored as two bytes per key, low byte first: key 5 with 0x2004 sets keyCodes[10]
// to 0x04 and keyCodes[11] to 0x20, and firmware::Read16 reads this back as 0x2004 in the
// concurrency tests.
void SetKeyWord(VirtualKeyboardState& state, size_t key, uint16_t word) {
    state.keyCodes[2 * key] = static_cast<uint8_t>(word);
    state.keyCodes[2 * key + 1] = static_cast<uint8_t>(word >> 8);
}

// One change: its arguments, the memory before it (the factory memory changed
// by before), the commands it writes, what it prints, and the memory after it
// (the memory before changed by expect).
struct Change {
    std::vector<std::string> arguments;
    std::function<void(VirtualKeyboardState&)> before;
    // Write commands in traced order; a combination or macro assignment writes command 10 first
    // and then command 9.
    std::vector<int> writes;
    std::string printed;
    std::function<void(VirtualKeyboardState&)> expect;
};

TEST_F(KeylumectlTest, ChangesReachTheKeyboardAndAreReadBack) {
    // For changes that start from the factory memory.
    const auto nothing = [](VirtualKeyboardState&) {};
    // Each entry gives its arguments, its setup on top of the factory memory, its writes, its one
    // output line and the expected edit of the memory. In the first set entry, speed 9 ends up in
    // the low nibble of byte 2 (0x39), which the concurrency test also checks. color=random sets
    // bit 0x80 of that byte in register 1, the one used when mode 1 is selected on profile 0.
    const std::vector<Change> changes{
        {{"profile", "2"}, nothing, {6}, "profile 2 is active", [](auto& s) { s.activeProfile = 2; }},
        {{"mode", "rain"}, nothing, {4}, "mode 3 is selected", [](auto& s) { s.selectedModes[0] = 3; }},
        {{"mode", "7"}, [](auto& s) { s.activeProfile = 1; }, {4}, "mode 7 is selected",
         [](auto& s) { s.selectedModes[1] = 7; }},
        {{"slot", "3"}, nothing, {8}, "custom slot 3 is selected", [](auto& s) { s.customSlot = 3; }},
        {{"set", "speed=9", "fg-brightness=200", "bg-brightness=7", "direction=bottom", "color=ff8000",
          "bg-color=010203"},
         nothing, {5}, "mode settings stored",
         [](auto& s) { s.modeRegisters[0] = {200, 7, 0x39, 0xff, 0x80, 0x00, 1, 2, 3}; }},
        {{"set", "color=random"}, [](auto& s) { s.selectedModes[0] = 1; }, {5}, "mode settings stored",
         [](auto& s) { s.modeRegisters[1][2] |= 0x80; }},
        {{"paint", "1,esc,Pad 0,F1", "102030"}, nothing, {7}, "4 keys painted",
         [](auto& s) {
             // Four names but three positions: 1 and esc both name position 1 (the keys listing
             // calls it Esc), F1 is 2 and Pad 0 is 103. Each colour is stored as its three bytes
             // followed by 0xFF, 4 bytes per key.
             for (size_t key : {1, 2, 103}) {
                 const uint8_t colour[4] = {0x10, 0x20, 0x30, 0xFF};
                 std::memcpy(s.customSlots[0].data() + 4 * key, colour, 4);
             }
         }},
        {{"paint", "all", "ff0000"}, [](auto& s) { s.customSlot = 2; }, {7}, "108 keys painted",
         [](auto& s) {
             // all covers positions 0 to 107, and the paint lands in custom slot 2 because the
             // setup selected that slot.
             for (size_t key = 0; key < 108; ++key) {
                 const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
                 std::memcpy(s.customSlots[2].data() + 4 * key, red, 4);
             }
         }},
        {{"assign", "5", "--key", "A"}, nothing, {9}, "key 5 assigned: 0x2004",
         [](auto& s) { SetKeyWord(s, 5, 0x2004); }},
        {{"assign", "6", "--function", "Mute"}, nothing, {9}, "key 6 assigned: 0x2345",
         [](auto& s) { SetKeyWord(s, 6, 0x2345); }},
        {{"assign", "7", "--combo", "Copy"}, nothing, {10, 9}, "key 7 assigned: 0x3000",
         [](auto& s) {
             // Key 7 gets type 3 on macro slot 0 (0x3000), and slot 0 gets the combination as a
             // four-event macro named Copy with repeat 1.
             SetKeyWord(s, 7, 0x3000);
             s.macros[0] = MacroBytes("Copy", 1, {{29, 0x64, 0x80}, {6, 0x64, 0x80}, {6, 0x64, 0}, {29, 0x64, 0}});
         }},
        // Play mode 3 is type 5 with no repeat.
        {{"assign", "108", "--macro", "Hello", "--play-mode", "3"}, nothing, {10, 9}, "key 108 assigned: 0x5000",
         [](auto& s) {
             // Type 5 on slot 0; the stored macro carries repeat 0, unlike Hello's repeat 2 in
             // macro.xml.
             SetKeyWord(s, 108, 0x5000);
             s.macros[0] = MacroBytes("Hello", 0, {{0x04, 0x90, 0x81}, {0x04, 0x05, 0x00}});
         }},
        {{"assign", "9", "--macro", "4"}, nothing, {10, 9}, "key 9 assigned: 0x3000",
         [](auto& s) {
             // Picking the group by its id 4 gives the same macro as picking it by name, keeping
             // the library's repeat 2; without --play-mode the key gets type 3.
             SetKeyWord(s, 9, 0x3000);
             s.macros[0] = MacroBytes("Hello", 2, {{0x04, 0x90, 0x81}, {0x04, 0x05, 0x00}});
         }},
        // Play mode 0 is type 1, which the keyboard logic takes as a direct code.
        {{"assign", "9", "--macro", "Hello", "--play-mode", "0"}, nothing, {9}, "key 9 assigned: 0x1000",
         [](auto& s) { SetKeyWord(s, 9, 0x1000); }},
        {{"assign", "5", "--default"}, [](auto& s) { SetKeyWord(s, 5, 0x2004); }, {9}, "key 5 assigned: 0x0000",
         [](auto& s) { SetKeyWord(s, 5, 0); }},
        {{"reset", "--yes"},
         [](auto& s) {
             // Both a changed profile and a changed key return to factory values after reset,
             // which writes only command 2.
             s.activeProfile = 2;
             SetKeyWord(s, 3, 0x2004);
         },
         {2}, "factory settings restored", [](auto& s) { s = FactoryKeyboardState(); }},
    };
    for (const Change& change : changes) {
        // Every change has at least two arguments, so arguments[1] exists.
        SCOPED_TRACE(change.arguments[0] + " " + change.arguments[1]);
        VirtualKeyboardState state = FactoryKeyboardState();
        change.before(state);
        SetKeyboard(state);
        // Each change starts from the original library, because an earlier change may have saved
        // imported macros into macro.xml.
        WriteFile(folder_ / "macro.xml", kMacroXml);
        // --trace sends the request trace to standard error, where the checks below read it.
        std::vector<std::string> arguments{"--trace"};
        arguments.insert(arguments.end(), change.arguments.begin(), change.arguments.end());

        const Result result = Run(arguments);
        ASSERT_EQ(result.exit, 0) << result.err;
        // Each command prints exactly its one line.
        EXPECT_EQ(result.out, change.printed + "\n");
        EXPECT_EQ(TracedWrites(result.err), change.writes);
        // The expected memory is the before-state edited by expect, so every field the change
        // should not touch must stay equal.
        change.expect(state);
        EXPECT_EQ(Keyboard(), state);
        // The change is verified by a second, complete read.
        // The macro import reads stored macros in between; they are not looked at here.
        std::vector<Address> reads = TracedReads(result.err);
        std::erase_if(reads, [](const Address& read) { return read.first == 10; });
        const std::vector<Address> fullRead = FullRead(state.customSlot);
        // At least two full reads' worth of addresses must be traced: one on connecting and one to
        // verify.
        ASSERT_GE(reads.size(), 2 * fullRead.size());
        // Searching from the second address skips the read that starts at the very first request,
        // so the match must be a later full read. Its custom-slot address is the one the change
        // left, for example 2 after the paint of all.
        EXPECT_TRUE(std::search(reads.begin() + 1, reads.end(), fullRead.begin(), fullRead.end()) != reads.end());
    }
}

TEST_F(KeylumectlTest, AChangeTheKeyboardDoesNotTakeExitsOne) {
    VirtualKeyboardState noMacroSlots = FactoryKeyboardState();
    // With the macro table emptied, the keyboard has no slot to hold a combination.
    noMacroSlots.macros.clear();
    struct Case {
        VirtualKeyboardState keyboard;
        std::vector<std::string> arguments;
        std::string message;
    };
    // slot 4 passes the command line's 0 to 255 check, but the virtual keyboard keeps custom slot
    // 0, and the read after the change shows it; backup reports 4 custom slots.
    const std::vector<Case> cases{
        {FactoryKeyboardState(), {"slot", "4"}, "keylumectl: the keyboard did not take the change: custom slot 0 "
                                                "is selected\n"},
        {noMacroSlots, {"assign", "3", "--combo", "Copy"},
         "keylumectl: the keyboard did not take the change: key 3 holds type 0 (is a macro slot free?)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        SetKeyboard(c.keyboard);
        const Result result = Run(c.arguments);
        // Exit 1 sets a refused change apart from a usage error, which exits 2.
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        // Nothing else was written: the memory still matches what the case set up.
        EXPECT_EQ(Keyboard(), c.keyboard);
    }
}

// Every assignment rewrites the whole key-code table; run at once, none of
// them may write over another's key.
TEST_F(KeylumectlTest, AssignmentsRunAtOnceAllLand) {
    // Twenty processes each assign A to one key from 30 to 49; all start before any is finished,
    // so their read-modify-write of the table overlaps.
    constexpr int kTools = 20;
    std::vector<pid_t> tools;
    for (int t = 0; t < kTools; ++t) {
        // Named output files keep the twenty runs from truncating one shared out.txt.
        const pid_t pid = Start({"assign", std::to_string(30 + t), "--key", "A"}, true, "tool" + std::to_string(t));
        ASSERT_NE(pid, 0);
        tools.push_back(pid);
    }
    for (int t = 0; t < kTools; ++t) {
        // Finish waits on each pid in start order while the others keep running.
        const Result result = Finish(tools[static_cast<size_t>(t)], "tool" + std::to_string(t));
        EXPECT_EQ(result.exit, 0) << result.err;
    }
    const VirtualKeyboardState keyboard = Keyboard();
    for (int t = 0; t < kTools; ++t) {
        const size_t key = static_cast<size_t>(30 + t);
        // A lost update would show up here as some key not holding 0x2004.
        EXPECT_EQ(firmware::Read16(keyboard.keyCodes, 2 * key), 0x2004) << key;
    }
}

// Separate runs share one keyboard as a real one: each change is taken whole
// while other runs change other parts of it.
TEST_F(KeylumectlTest, ChangesOfDifferentPartsRunAtOnceAllLand) {
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // to_string gives decimal digits that paint reads as hex: round 3 makes 132030, stored as
        // 0x13, 0x20, 0x30 and then 0xFF, which is 0x10 + earlier in the check below.
        const std::string colour = std::to_string(10 + round) + "2030";
        const std::vector<std::vector<std::string>> commands{
            {"assign", std::to_string(30 + round), "--key", "A"},
            {"paint", std::to_string(1 + round), colour},
            {"set", "speed=" + std::to_string(round)},
        };
        std::vector<pid_t> tools;
        for (size_t t = 0; t < commands.size(); ++t) {
            const pid_t pid = Start(commands[t], true, "tool" + std::to_string(t));
            ASSERT_NE(pid, 0);
            tools.push_back(pid);
        }
        for (size_t t = 0; t < tools.size(); ++t) {
            const Result result = Finish(tools[t], "tool" + std::to_string(t));
            EXPECT_EQ(result.exit, 0) << commands[t][0] << ": " << result.err;
        }
        const VirtualKeyboardState keyboard = Keyboard();
        // Every earlier round's key and paint must still hold, so a later round that wrote back
        // stale memory fails here.
        for (int earlier = 0; earlier <= round; ++earlier) {
            const size_t key = static_cast<size_t>(1 + earlier);
            EXPECT_EQ(firmware::Read16(keyboard.keyCodes, 2 * static_cast<size_t>(30 + earlier)), 0x2004) << earlier;
            const uint8_t* painted = keyboard.customSlots[0].data() + 4 * key;
            EXPECT_EQ(std::vector<uint8_t>(painted, painted + 4),
                      (std::vector<uint8_t>{static_cast<uint8_t>(0x10 + earlier), 0x20, 0x30, 0xFF}))
                << earlier;
        }
        // The low nibble of byte 2 of mode register 0 is the speed, set to this round's number;
        // rounds stay below 16.
        EXPECT_EQ(keyboard.modeRegisters[0][2] & 0x0F, round);
    }
}

// A state file that is no regular file of a keyboard's size is a fault of
// the command line: said at once, never waited on, nothing changed.
TEST_F(KeylumectlTest, AStateFileThatCannotBeUsedExitsTwo) {
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    // Each kind makes the state path unusable in its own way. A FIFO with no writer would block an
    // open for reading, and a link to /dev/zero would never reach an end, so both must be refused
    // without being read.
    const std::vector<Kind> kinds{
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "it is a folder"},
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
        {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "it is not a regular file"},
        {"too large",
         [](const fs::path& file) {
             // The factory state followed by kMaxSize spaces is over the limit whatever the size
             // of the state itself.
             WriteFile(file, KeyboardStateToXml(FactoryKeyboardState()) + std::string(VirtualStateFile::kMaxSize, ' '));
         },
         "it is larger than 4 MB"},
        {"notes", [](const fs::path& file) { WriteFile(file, "my notes\n"); }, "it is not a whole virtual keyboard's state"},
        {"cut short",
         [](const fs::path& file) {
             const std::string whole = KeyboardStateToXml(FactoryKeyboardState());
             // Dropping the last 20 characters cuts off the end of the XML, leaving a regular,
             // small file that is not whole.
             WriteFile(file, whole.substr(0, whole.size() - 20));
         },
         "it is not a whole virtual keyboard's state"},
    };
    for (const Kind& kind : kinds) {
        // remove_all clears whatever the previous kind left: a folder, a FIFO, a link or a file.
        fs::remove_all(StateFile());
        kind.make(StateFile());
        // symlink_status looks at the link itself, so the link is checked as a link and /dev/zero
        // is never opened.
        const fs::file_type made = fs::symlink_status(StateFile()).type();
        // Only a regular file has content worth comparing after the runs.
        const std::string before = made == fs::file_type::regular ? ReadFile(StateFile()) : std::string();
        // A command that only reads and one that writes must both stop with exit 2 before touching
        // anything.
        for (const char* command : {"info", "profile"}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + command);
            std::vector<std::string> arguments{command};
            if (arguments[0] == "profile") arguments.push_back("1");
            const Result result = Run(arguments);
            EXPECT_EQ(result.exit, 2);
            EXPECT_EQ(result.err, "keylumectl: the virtual keyboard's state file " + StateFile().string() +
                                      " cannot be used: " + kind.reason + "\n");
            EXPECT_EQ(result.out, "");
        }
        // The path keeps its kind: the tool neither replaced the folder, FIFO or link nor made a
        // file in its place.
        EXPECT_EQ(fs::symlink_status(StateFile()).type(), made) << kind.name;
        if (made == fs::file_type::regular) {
            EXPECT_EQ(ReadFile(StateFile()), before) << kind.name;
        }
    }
}

TEST_F(KeylumectlTest, AKeyboardThatCannotBeReadWholeExitsOne) {
    VirtualSocket silent;
    // With the socket silent, the full read cannot finish; both a reading and a writing command
    // stop with exit 1 and print nothing on standard output.
    silent.silent = true;
    SetKeyboard(FactoryKeyboardState(), silent);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info"}, std::vector<std::string>{"assign", "5", "--key", "A"}}) {
        SCOPED_TRACE(arguments[0]);
        const Result result = Run(arguments);
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.err, "keylumectl: the keyboard could not be read whole, so nothing was changed; unplug it "
                              "and plug it in again\n");
        EXPECT_EQ(result.out, "");
    }
}

// A macro.xml that exists but cannot be read may hold the user's whole
// library, while connecting imports the keyboard's macros and would save them.
TEST_F(KeylumectlTest, AMacroFileThatCannotBeReadIsNeverWritten) {
    VirtualKeyboardState keyboard = FactoryKeyboardState();
    SetKeyWord(keyboard, 2, 0x3001);
    // Key 2 holds type 3 on slot 1 and slot 1 holds a macro, so connecting finds a macro that the
    // library lacks and would want to save it.
    keyboard.macros[1] = MacroBytes("On the keyboard", 1, {{0x04, 0x0A, 0x80}, {0x04, 0x0A, 0x00}});
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    std::vector<Kind> kinds{
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "it is a folder"},
        {"link loop", [](const fs::path& file) { fs::create_symlink("macro.xml", file); },
         "too many levels of symbolic links"},
    };
    // Permissions do not stop root.
    if (::geteuid() != 0) {
        kinds.push_back({"no permission", [](const fs::path& file) {
            // The file holds the normal library text but cannot be opened by its owner.
            WriteFile(file, kMacroXml);
            fs::permissions(file, fs::perms::none);
        }, "permission denied"});
    }
    struct Command {
        std::vector<std::string> arguments;
        std::string printed;  // the start of what it prints when it does its work; empty when it stops at once
    };
    // info and profile do their work and only warn that macros will not be saved; the other
    // commands need the library and stop at once.
    const std::vector<Command> commands{{{"info"}, "connection: 2 (connected)\n"},
                                        {{"profile", "1"}, "profile 1 is active\n"},
                                        {{"macros"}, ""},
                                        {{"macros", "--import", "groups.xml"}, ""},
                                        {{"names", "macros"}, ""},
                                        {{"assign", "5", "--macro", "Hello"}, ""}};
    for (const Kind& kind : kinds) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(kind.name) + ": " + command.arguments[0]);
            const fs::path file = folder_ / "macro.xml";
            fs::remove_all(file);
            // Each command gets a freshly made bad macro.xml and the keyboard with its macro.
            kind.make(file);
            const fs::file_type type = fs::symlink_status(file).type();
            SetKeyboard(keyboard);
            // The tool names the file by its canonical path, which can differ from folder_ when
            // the temporary folder is reached through a link.
            const std::string unreadable =
                (fs::canonical(folder_) / "macro.xml").string() + " cannot be read: " + kind.reason;

            const Result result = Run(command.arguments);
            // Every command exits 1, even those that did their work, because the imported macro
            // could not be kept.
            EXPECT_EQ(result.exit, 1);
            if (!command.printed.empty()) {
                EXPECT_EQ(result.err, "keylumectl: macros will not be saved: " + unreadable + "\n");
                EXPECT_EQ(result.out.rfind(command.printed, 0), 0u) << result.out;
            } else {
                EXPECT_EQ(result.err, "keylumectl: " + unreadable + "\n");
                EXPECT_EQ(result.out, "");
                EXPECT_EQ(Keyboard(), keyboard);
            }
            // The bad path stays as it was: no folder replaced, no link followed or broken.
            EXPECT_EQ(fs::symlink_status(file).type(), type);
            if (type == fs::file_type::regular) {
                // Read permission is given back only to compare the contents, which must be the
                // untouched library.
                fs::permissions(file, fs::perms::owner_read);
                EXPECT_EQ(ReadFile(file), kMacroXml);
            }
            std::vector<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
                names.push_back(entry.path().filename().string());
            // Sorting makes the comparison independent of directory order.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"config.xml", "err.txt", "keylumectl", "macro.xml", "out.txt",
                                                        "state.xml"}))
                << "no macro.xml.bad, no temporary file";
        }
    }
}

// A macro.xml read only in part, or not at all, is named with the reason:
// what lists or exports the library stops at once; a command that saves the
// library keeps the file as macro.xml.bad first.
TEST_F(KeylumectlTest, ADamagedMacroFileIsNamedAndKeptBeside) {
    VirtualKeyboardState keyboard = FactoryKeyboardState();
    SetKeyWord(keyboard, 2, 0x3001);
    keyboard.macros[1] = MacroBytes("On the keyboard", 1, {{0x04, 0x0A, 0x80}, {0x04, 0x0A, 0x00}});
    // A bare group with id -1, used both after a whole record and inside a different top element.
    const std::string pasted = R"(<group id="-1" repeat="1" name="Pasted"><item name="B" code="48" delay="0" state="1" /></group>)";
    struct Kind {
        const char* name;
        std::string text;
        std::string reason;
    };
    const std::vector<Kind> kinds{
        {"not XML", "<record><group name=\"Hello\">", "it is not well-formed XML (damaged or cut short)"},
        {"a group pasted after the record", kMacroXml + pasted, "it holds more than its record element"},
        {"another top element", "<records>" + pasted + "</records>", "its top element is not record"},
    };
    // Commands that list or export the library; each must stop before printing or writing
    // anything.
    const std::vector<std::vector<std::string>> stopping{{"macros"},
                                                         {"--json", "macros"},
                                                         {"macros", "--export", (folder_ / "out.xml").string()},
                                                         {"names", "macros"}};
    const fs::path file = folder_ / "macro.xml";
    for (const Kind& kind : kinds) {
        const std::string damaged = (fs::canonical(folder_) / "macro.xml").string() + " cannot be read: " + kind.reason;
        for (const std::vector<std::string>& arguments : stopping) {
            SCOPED_TRACE(std::string(kind.name) + ": " + arguments.back());
            // Each run starts from this kind's damaged text.
            WriteFile(file, kind.text);
            const Result result = Run(arguments);
            EXPECT_EQ(result.exit, 1);
            EXPECT_EQ(result.err, "keylumectl: " + damaged + "\n");
            EXPECT_EQ(result.out, "");
            // --export stopped before creating its target.
            EXPECT_FALSE(fs::exists(folder_ / "out.xml"));
        }
        SCOPED_TRACE(kind.name);
        SetKeyboard(keyboard);
        // A command that saves the library goes on: it keeps the damaged text as macro.xml.bad,
        // writes a new macro.xml holding the keyboard's macro, and exits 0.
        const Result result = Run({"profile", "1"});
        EXPECT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.err, "keylumectl: " + damaged + "; it is kept as " + (fs::canonical(folder_) / "macro.xml").string() +
                                  ".bad before it is written\n");
        EXPECT_EQ(result.out, "profile 1 is active\n");
        EXPECT_EQ(ReadFile(folder_ / "macro.xml.bad"), kind.text);
        EXPECT_NE(ReadFile(file).find("On the keyboard"), std::string::npos);
        // Removing the copy lets the next kind's check see only its own text.
        fs::remove(folder_ / "macro.xml.bad");
    }
}

// A tmpfs mounted on a folder of the test for as long as it lives, to give a
// read-only or a full file system; mounting needs root (and a system that
// lets root mount).
class TestMount {
public:
    // Mounts only as root; otherwise, or when mount fails, Mounted() is false and the tests skip
    // instead of failing. The 64k size keeps Fill quick.
    explicit TestMount(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::geteuid() == 0 && Shell("mount -t tmpfs -o size=64k tmpfs '" + folder.string() + "'");
    }
    ~TestMount() {
        // A mount made inside a loop body is unmounted at the end of that pass, before the next
        // one.
        if (mounted_) Shell("umount '" + folder_.string() + "'");
    }
    bool Mounted() const { return mounted_; }
    // Remounting read-only keeps the files written so far readable.
    bool MakeReadOnly() const { return Shell("mount -o remount,ro '" + folder_.string() + "'"); }
    // Fills the file system with a file of that name.
    void Fill(const std::string& name) const {
        std::ofstream filler(folder_ / name, std::ios::binary);
        // Each 4 KiB block is flushed at once, so the full file system's write error ends the loop
        // instead of waiting in the stream's buffer.
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }

private:
    // True only for exit status 0; the command's error output is discarded, so a failure shows
    // only as false.
    static bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

    fs::path folder_;
    // Set only when the mount succeeded, so the destructor never unmounts what this object did not
    // mount.
    bool mounted_ = false;
};

// A library that cannot be saved on a read-only mount or a full disk: every
// command that changed it exits 1 with the reason, and none says it imported
// what it did not keep; a command that changed nothing exits 0.
TEST_F(KeylumectlTest, ALibraryThatCannotBeSavedExitsOne) {
    VirtualKeyboardState withMacro = FactoryKeyboardState();
    SetKeyWord(withMacro, 2, 0x3001);
    withMacro.macros[1] = MacroBytes("On the keyboard", 1, {{0x04, 0x0A, 0x80}, {0x04, 0x0A, 0x00}});
    SetKeyboard(withMacro);
    // The setup file is taken from the keyboard with its macro, so restoring it later has a macro
    // to add to the library.
    ASSERT_EQ(Run({"backup", (folder_ / "setup.xml").string()}).exit, 0);
    WriteFile(folder_ / "groups.xml", R"(<record><group name="Shared"><item name="A" code="30" delay="0" state="1"/></group></record>)");

    // Installed, with its library on the mount.
    const fs::path prefix = fs::canonical(folder_) / "prefix";
    // prefix/bin has no config.xml beside the copy, so this copy runs installed and its library
    // follows XDG_DATA_HOME onto the mount.
    fs::create_directories(prefix / "bin");
    fs::copy_file(KEYLUMECTL, prefix / "bin/keylumectl");
    const fs::path data = fs::canonical(folder_) / "data";
    // HOME and XDG_DATA_HOME point inside the test folder, so the real user's files are never
    // touched.
    const std::vector<std::string> environment{"HOME=" + folder_.string(), "XDG_DATA_HOME=" + data.string(),
                                               "PATH=/usr/bin:/bin"};
    // The library path the tool names in its errors, on the mounted data folder.
    const std::string macros = (data / "keylume/macro.xml").string();
    struct Kind {
        const char* name;
        std::function<bool(const TestMount&)> make;
        std::string reason;
    };
    const std::vector<Kind> kinds{
        {"read-only mount", [](const TestMount& mount) { return mount.MakeReadOnly(); }, "read-only file system"},
        {"full disk", [](const TestMount& mount) { mount.Fill("filler"); return true; }, "no space left on device"},
    };
    struct Command {
        std::vector<std::string> arguments;
        VirtualKeyboardState keyboard;
        int exit;
    };
    // profile only changes the keyboard, but connecting imports its macro, so it too must save;
    // info on a factory keyboard has nothing to save and exits 0.
    const std::vector<Command> commands{
        {{"macros", "--import", (folder_ / "groups.xml").string()}, FactoryKeyboardState(), 1},
        {{"profile", "1"}, withMacro, 1},
        {{"assign", "5", "--macro", "Hello"}, FactoryKeyboardState(), 1},
        {{"restore", (folder_ / "setup.xml").string()}, FactoryKeyboardState(), 1},
        {{"info"}, FactoryKeyboardState(), 0},
    };
    for (const Kind& kind : kinds) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(kind.name) + ": " + command.arguments[0]);
            // A new tmpfs for each pair, unmounted at the end of the pass, so a full or read-only
            // mount never carries over.
            TestMount mount(data);
            // GTEST_SKIP ends the whole test here, not just this pass.
            if (!mount.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
            fs::create_directory(data / "keylume");
            WriteFile(macros, kMacroXml);
            // Stops the test if the remount failed, since the cases below would then prove
            // nothing.
            ASSERT_TRUE(kind.make(mount));
            SetKeyboard(command.keyboard);
            // The installed copy is not started through Run, so the simulated keyboard is passed
            // by hand.
            std::vector<std::string> arguments{"--simulate=" + StateFile().string()};
            arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
            const Result result = RunWithEnvironment(prefix / "bin/keylumectl", arguments, environment, folder_);
            EXPECT_EQ(result.exit, command.exit) << result.err;
            // The library on the mount keeps its old text in every case.
            EXPECT_EQ(ReadFile(macros), kMacroXml);
            if (command.exit == 0) continue;
            const std::string line = "keylumectl: " + macros + " cannot be written: " + kind.reason + "\n";
            // Only the end of standard error is compared; std::min keeps substr in range when the
            // error text is shorter than the line.
            EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), line.size())), line);
            // No output may claim an import that the library did not keep.
            EXPECT_EQ(result.out.find("imported"), std::string::npos) << result.out;
        }
    }
}

// A virtual keyboard whose state file cannot be saved has not kept the
// change: the command exits 1 and does not say it was made.
TEST_F(KeylumectlTest, AStateFileThatCannotBeSavedExitsOne) {
    const fs::path mounted = folder_ / "mounted";
    TestMount mount(mounted);
    if (!mount.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // The state file sits on the tmpfs, which is then filled.
    const fs::path state = mounted / "state.xml";
    WriteFile(state, KeyboardStateToXml(FactoryKeyboardState()));
    mount.Fill("filler");
    // simulated is false because the state path is passed here directly.
    const Result result = Run({"--simulate=" + state.string(), "profile", "2"}, false);
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(result.err, "keylumectl: the virtual keyboard's state file " + state.string() +
                              " cannot be written: no space left on device\n");
    EXPECT_EQ(result.out, "");
    // The old state survives the failed save byte for byte.
    EXPECT_EQ(ReadFile(state), KeyboardStateToXml(FactoryKeyboardState()));
}

TEST_F(KeylumectlTest, UsageErrorsExitTwoAndChangeNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Some of these refusals need the keyboard's own counts (3 profiles, 12 modes) or its mode 0,
    // which offers no random colour, yet they are still usage errors with exit 2. paint takes
    // positions 0 to 107 and assign 0 to 108.
    const std::vector<Case> cases{
        {{}, "no command given"},
        {{"bogus"}, "unknown command \"bogus\""},
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"info", "extra"}, "info takes 0 arguments, got 1"},
        {{"profile"}, "profile takes 1 argument, got 0"},
        {{"profile", "x"}, "profile must be a number from 0 to 255, not \"x\""},
        {{"profile", "3"}, "profile 3 does not exist; the keyboard has 3"},
        {{"mode", "Nope"}, "unknown mode \"Nope\""},
        {{"mode", "12"}, "mode 12 does not exist; the keyboard has 12"},
        {{"slot", "256"}, "slot must be a number from 0 to 255, not \"256\""},
        {{"set"}, "set needs at least one FIELD=VALUE"},
        {{"set", "speed=16"}, "speed must be a number from 0 to 15, not \"16\""},
        {{"set", "fg-brightness=256"}, "fg-brightness must be a number from 0 to 255, not \"256\""},
        {{"set", "bg-brightness=-1"}, "bg-brightness must be a number from 0 to 255, not \"-1\""},
        {{"set", "direction=up"}, "direction must be right, left, top or bottom, not \"up\""},
        {{"set", "color=12345"}, "color must be RRGGBB, not \"12345\""},
        {{"set", "bg-color=random"}, "bg-color must be RRGGBB, not \"random\""},
        {{"set", "glow=1"}, "unknown field \"glow\""},
        {{"set", "speed"}, "expected FIELD=VALUE, got \"speed\""},
        {{"set", "color=random"}, "the selected mode offers no random colour"},
        {{"paint", "1,Nokey", "ff0000"}, "unknown key \"Nokey\""},
        {{"paint", "108", "ff0000"}, "key position must be a number from 0 to 107, not \"108\""},
        {{"paint", "1", "red"}, "colour must be RRGGBB, not \"red\""},
        {{"assign", "109", "--default"}, "key position must be a number from 0 to 108, not \"109\""},
        {{"assign", "1"}, "assign needs exactly one of --key, --function, --combo, --macro, --default"},
        {{"assign", "1", "--key", "A", "--default"},
         "assign needs exactly one of --key, --function, --combo, --macro, --default"},
        {{"assign", "1", "--key"}, "--key needs a value"},
        {{"assign", "1", "--key", "Nokey"}, "unknown key \"Nokey\""},
        {{"assign", "1", "--function", "Nope"}, "unknown function \"Nope\""},
        {{"assign", "1", "--combo", "Nope"}, "unknown combination \"Nope\""},
        {{"assign", "1", "--macro", "Nope"}, "unknown macro group \"Nope\""},
        {{"assign", "1", "--macro", "Hello", "--play-mode", "14"},
         "play mode must be a number from 0 to 13, not \"14\""},
        {{"assign", "1", "--key", "A", "--play-mode", "1"}, "--play-mode goes with --macro"},
        {{"reset"}, "reset needs --yes"},
        {{"backup"}, "backup takes 1 argument, got 0"},
        {{"backup", ""}, "backup needs a file"},
        {{"restore", ""}, "restore needs a setup file"},
        {{"macros", "--export", ""}, "--export needs a file"},
        {{"macros", "--import", ""}, "--import needs a file"},
        {{"restore", "--dry-run"}, "restore needs a setup file"},
        {{"restore", "a.xml", "b.xml"}, "unexpected argument \"b.xml\""},
        {{"names"}, "names takes 1 argument, got 0"},
        {{"names", "modes"}, "names lists positions, keys, functions, combos or macros, not \"modes\""},
        {{"macros", "Hello"}, "unexpected argument \"Hello\""},
        {{"macros", "--export"}, "--export needs a file"},
        {{"macros", "--import"}, "--import needs a file"},
        {{"macros", "--import", "a.xml", "Hello"}, "--import takes one file, not group names"},
        {{"macros", "--import", "a.xml", "--export", "b.xml"}, "macros takes either --import or --export, not both"},
        {{"macros", "--export", "b.xml", "--import", "a.xml"}, "macros takes either --import or --export, not both"},
        {{"macros", "--export", "a.xml", "Hello", "Nope"}, "unknown macro group \"Nope\""},
    };
    // The state file is compared as text, so even a rewrite with the same memory would fail.
    const std::string stateBefore = ReadFile(StateFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.exit, 2);
        const std::vector<std::string> lines = Lines(result.err);
        // The message and then a usage line, so at least two lines.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "keylumectl: " + c.message);
        EXPECT_EQ(lines[1].rfind("usage: keylumectl", 0), 0u);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(StateFile()), stateBefore);
        EXPECT_EQ(ReadFile(folder_ / "macro.xml"), kMacroXml);
    }
}

// Nothing on this machine is the keyboard: the real platform finds none.
TEST_F(KeylumectlTest, WithoutAKeyboardEveryCommandExitsThree) {
    // watch is included because with a keyboard it runs until stopped; without one it must exit 3
    // at once, or Finish would wait forever.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"info"}, {"keys"}, {"profile", "1"}, {"paint", "all", "ffffff"},
                                               {"assign", "1", "--macro", "Hello"}, {"reset", "--yes"}, {"watch"}}) {
        SCOPED_TRACE(arguments[0]);
        // simulated false means the real platform is searched.
        const Result result = Run(arguments, false);
        EXPECT_EQ(result.exit, 3);
        EXPECT_EQ(result.err, "keylumectl: no keyboard found\n");
        EXPECT_EQ(result.out, "");
        // macro.xml stays untouched even for assign --macro and reset.
        EXPECT_EQ(ReadFile(folder_ / "macro.xml"), kMacroXml);
    }
}

TEST_F(KeylumectlTest, HelpForTheToolAndEachCommand) {
    // Help needs no keyboard, so no state file is passed.
    const Result tool = Run({"--help"}, false);
    EXPECT_EQ(tool.exit, 0);
    EXPECT_EQ(tool.out.rfind("Usage: keylumectl [--simulate[=FILE]] [--trace] [--json] COMMAND", 0), 0u);
    EXPECT_NE(tool.out.find("JSON"), std::string::npos);
    for (const char* command :
         {"info", "profile", "mode", "slot", "set", "paint", "keys", "assign", "macros", "backup", "restore", "reset",
          "watch"}) {
        SCOPED_TRACE(command);
        const Result help = Run({command, "--help"}, false);
        EXPECT_EQ(help.exit, 0);
        // Each command's help mentions the command and starts with its usage line.
        EXPECT_NE(help.out.find(std::string(command)), std::string::npos);
        EXPECT_EQ(help.out.rfind("usage: keylumectl", 0), 0u);
    }
    const Result unknown = Run({"bogus", "--help"}, false);
    // --help after an unknown command is still a usage error.
    EXPECT_EQ(unknown.exit, 2);
}

// A dry run writes nothing at all, not even the macros that connecting
// imports from the keyboard; the help says what a real restore does on the way.
TEST_F(KeylumectlTest, ADryRunWritesNothingAtAll) {
    const std::string file = (folder_ / "mine.keylume.xml").string();
    // The backup is taken from the factory keyboard; the keyboard then gets a macro, so connecting
    // for the dry run has something it could import.
    ASSERT_EQ(Run({"backup", file}).exit, 0);
    VirtualKeyboardState keyboard = FactoryKeyboardState();
    SetKeyWord(keyboard, 2, 0x3001);
    keyboard.macros[1] = MacroBytes("On the keyboard", 1, {{0x04, 0x0A, 0x80}, {0x04, 0x0A, 0x00}});
    SetKeyboard(keyboard);
    const std::string state = ReadFile(StateFile());

    const Result dryRun = Run({"restore", file, "--dry-run"});
    EXPECT_EQ(dryRun.exit, 0) << dryRun.err;
    EXPECT_EQ(ReadFile(folder_ / "macro.xml"), kMacroXml);
    EXPECT_EQ(ReadFile(StateFile()), state);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the files that were there before the dry run remain: no temporary file and no .bad
    // copy.
    EXPECT_EQ(names, (std::vector<std::string>{"config.xml", "err.txt", "keylumectl", "macro.xml", "mine.keylume.xml",
                                                "out.txt", "state.xml"}));

    const Result help = Run({"restore", "--help"}, false);
    // The restore help must carry the three phrases that describe a real restore.
    for (const char* said : {"keys briefly have no assignment", "each profile and mode", "writes nothing at all"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said << "\n" << help.out;
}

TEST_F(KeylumectlTest, KeysAndMacrosListWhatIsStored) {
    VirtualKeyboardState state = FactoryKeyboardState();
    SetKeyWord(state, 1, 0x2004);
    SetKeyWord(state, 2, 0x3001);
    SetKeyboard(state);

    const Result keys = Run({"keys"});
    ASSERT_EQ(keys.exit, 0) << keys.err;
    const std::vector<std::string> rows = Lines(keys.out);
    // One row for each position from 0 to 108.
    ASSERT_EQ(rows.size(), 109u);
    EXPECT_EQ(rows[0], "  0  Fn             0x0000  own function");
    // The word's top nibble is the type and the rest is the value: 0x2004 is code 0x0004, and
    // 0x3001 is macro slot 1 of type 3.
    EXPECT_EQ(rows[1], "  1  Esc            0x2004  code 0x0004");
    EXPECT_EQ(rows[2], "  2  F1             0x3001  macro slot 1 (type 3)");
    EXPECT_EQ(rows[108], "108  -              0x0000  own function");

    const Result json = Run({"--json", "keys"});
    ASSERT_EQ(json.exit, 0);
    // JSON gives words in decimal: 8196 is 0x2004 and 12289 is 0x3001.
    EXPECT_EQ(json.out.rfind("{\"keys\":[{\"position\":0,\"name\":\"Fn\",\"word\":0,\"assigned\":\"own\",\"value\":0},"
                             "{\"position\":1,\"name\":\"Esc\",\"word\":8196,\"assigned\":\"code\",\"value\":4},"
                             "{\"position\":2,\"name\":\"F1\",\"word\":12289,\"assigned\":\"macro\",\"value\":1},",
                             0),
              0u);

    const Result macros = Run({"macros"});
    ASSERT_EQ(macros.exit, 0);
    // v marks the state 1 item and ^ the state 0 item, each followed by its delay, from kMacroXml.
    EXPECT_EQ(macros.out, "4  Hello  repeat 2, 2 events: Av400 A^5\n");
    const Result macrosJson = Run({"--json", "macros"});
    EXPECT_EQ(macrosJson.out, "{\"macros\":[{\"id\":4,\"name\":\"Hello\",\"repeat\":2,\"events\":["
                              "{\"code\":30,\"key\":\"A\",\"state\":1,\"delay\":400},"
                              "{\"code\":30,\"key\":\"A\",\"state\":0,\"delay\":5}]}]}\n");
    // Listing reads the library without rewriting it.
    EXPECT_EQ(ReadFile(folder_ / "macro.xml"), kMacroXml);
}

// A setup saved with backup comes back after a factory reset; a dry run and
// a second restore write nothing; a file that cannot be restored changes
// nothing and exits 2.
TEST_F(KeylumectlTest, BackupAndRestoreBringASetupBack) {
    // A memory with two assigned keys, one macro, one changed custom-slot byte, one changed
    // mode-register byte and profile 1 active.
    VirtualKeyboardState original = FactoryKeyboardState();
    SetKeyWord(original, 5, 0x2004);
    SetKeyWord(original, 7, 0x3000);
    original.macros[0] = MacroBytes("Copy", 1, {{29, 0x64, 0x80}, {6, 0x64, 0x80}, {6, 0x64, 0}, {29, 0x64, 0}});
    original.customSlots[1][0] = 0x12;
    original.modeRegisters[20][0] = 0x34;
    original.activeProfile = 1;
    SetKeyboard(original);
    const std::string file = (folder_ / "mine.keylume.xml").string();

    const Result backup = Run({"--json", "backup", file});
    ASSERT_EQ(backup.exit, 0) << backup.err;
    // The counts come from that memory: keys 5 and 7 assigned and macro slot 0 used.
    EXPECT_EQ(backup.out, "{\"file\":\"" + file + "\",\"profiles\":3,\"modes\":12,\"customSlots\":4,"
                          "\"assignedKeys\":2,\"macros\":1}\n");
    // Key 7's entry names its macro slot, so restore can rebuild the macro.
    EXPECT_NE(ReadFile(file).find("<key position=\"7\" word=\"0x3000\" assigned=\"macro\" macro=\"0\" />"),
              std::string::npos);

    // Restore starts from a factory keyboard.
    SetKeyboard(FactoryKeyboardState());
    const Result dryRun = Run({"--trace", "restore", file, "--dry-run"});
    ASSERT_EQ(dryRun.exit, 0) << dryRun.err;
    // A dry run traces no write, even with six changes to report.
    EXPECT_TRUE(TracedWrites(dryRun.err).empty());
    EXPECT_EQ(Lines(dryRun.out).back(), "6 changes would be written (dry run)");
    EXPECT_NE(dryRun.out.find("would change key 7: macro \"Copy\" (type 3)\n"), std::string::npos);

    const Result restore = Run({"--json", "restore", file});
    ASSERT_EQ(restore.exit, 0) << restore.err;
    // JSON reports each change as its own object.
    EXPECT_NE(restore.out.find("{\"change\":\"macro\",\"position\":7,\"name\":\"Copy\",\"type\":3}"),
              std::string::npos);
    const VirtualKeyboardState restored = Keyboard();
    // Only the fields a setup carries are compared; slot 0 is the macro the backup held.
    EXPECT_EQ(restored.keyCodes, original.keyCodes);
    EXPECT_EQ(restored.macros[0], original.macros[0]);
    EXPECT_EQ(restored.customSlots, original.customSlots);
    EXPECT_EQ(restored.modeRegisters, original.modeRegisters);
    EXPECT_EQ(restored.selectedModes, original.selectedModes);
    EXPECT_EQ(restored.activeProfile, original.activeProfile);
    // Restoring a macro also adds it to the library, with its slot number as the group id.
    EXPECT_NE(ReadFile(folder_ / "macro.xml").find("<group id=\"0\" repeat=\"1\" name=\"Copy\">"), std::string::npos);

    const Result again = Run({"--trace", "restore", file});
    EXPECT_EQ(again.exit, 0);
    EXPECT_TRUE(TracedWrites(again.err).empty());
    // The second restore finds nothing to change.
    EXPECT_EQ(again.out, "the keyboard holds this setup already; nothing written\n");

    SetKeyboard(FactoryKeyboardState());
    const std::string text = ReadFile(file);
    // The version of twenty nines exceeds every built-in integer type, and the message must repeat
    // its digits as written. The macro name is split into two literals so that the escape \xfe
    // does not swallow the C after it, since C is a hex digit.
    const struct {
        std::string contents;
        std::string message;
    } refused[] = {
        {text.substr(0, text.size() - 40), "is not restored: the file is damaged or cut short"},
        {"<keylume-setup format=\"2\"/>", "written in format 2 by a newer keylume"},
        {kMacroXml, "is not restored: it is not a keyboard setup"},
        {"<keylume-setup format=\"0\"/>", "its format version \"0\" is not one keylume knows; this one reads format 1"},
        {"<keylume-setup format=\"99999999999999999999\"/>",
         "its format version \"99999999999999999999\" is not one keylume knows"},
        {"<keylume-setup format=\"1\"><macros><macro id=\"3\" name=\"\xff\xfe" "Copy\" repeat=\"1\"/></macros>"
         "</keylume-setup>",
         "is not restored: the name of macro 3 is not valid UTF-8"},
    };
    for (const auto& r : refused) {
        WriteFile(file, r.contents);
        const Result result = Run({"restore", file});
        EXPECT_EQ(result.exit, 2);
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    }
    // A missing setup file is refused with exit 2, like a bad one.
    EXPECT_EQ(Run({"restore", (folder_ / "none.xml").string()}).exit, 2);
    EXPECT_EQ(Keyboard(), FactoryKeyboardState());
    // A backup into a missing folder is a write failure, exit 1, not a usage error.
    EXPECT_EQ(Run({"backup", (folder_ / "no" / "such" / "folder.xml").string()}).exit, 1);
}

// Groups go from one portable keylumectl's library to another's through a
// group file, without a keyboard: a taken name is renamed, a file that is not
// a group file is refused and changes nothing.
TEST_F(KeylumectlTest, MacroGroupsTravelBetweenTwoLibrariesThroughAGroupFile) {
    // This library holds Hello (id 4) and an empty group Two (id 2); the other library starts from
    // kMacroXml, so Hello is already taken there.
    WriteFile(folder_ / "macro.xml", R"(<record><group id="4" repeat="2" name="Hello">
<item name="A" code="30" delay="400" state="1" /><item name="A" code="30" delay="5" state="0" />
</group><group id="2" repeat="1" name="Two" /></record>)");
    // A second portable copy with its own folder, library and config.
    const fs::path other = folder_ / "other";
    fs::create_directory(other);
    fs::copy_file(KEYLUMECTL, other / "keylumectl");
    WriteFile(other / "macro.xml", kMacroXml);
    WriteFile(other / "config.xml", kConfigXml);
    const auto there = [&](std::vector<std::string> arguments) {
        return RunWithEnvironment(other / "keylumectl", std::move(arguments), {}, other);
    };
    const std::string file = (folder_ / "shared.xml").string();

    // Group files need no keyboard, so no --simulate.
    const Result exported = Run({"macros", "--export", file, "Hello"}, false);
    ASSERT_EQ(exported.exit, 0) << exported.err;
    EXPECT_EQ(exported.out, "1 macro group exported to " + file + "\n");
    // An exported group loses its id, written as -1, but keeps its repeat and its events.
    EXPECT_EQ(ReadFile(file), "<?xml version=\"1.0\"?>\n<record>\n\t<group id=\"-1\" repeat=\"2\" name=\"Hello\">\n"
                              "\t\t<item name=\"A\" code=\"30\" delay=\"400\" state=\"1\" />\n"
                              "\t\t<item name=\"A\" code=\"30\" delay=\"5\" state=\"0\" />\n"
                              "\t</group>\n</record>\n");
    const Result imported = there({"macros", "--import", file});
    ASSERT_EQ(imported.exit, 0) << imported.err;
    // The taken name gets the first free suffix, (2).
    EXPECT_EQ(imported.out, "1 macro group imported from " + file + ": \"Hello (2)\"\n");
    // The imported group is listed with id -1, after the group that was there.
    EXPECT_EQ(there({"macros"}).out, "4  Hello  repeat 2, 2 events: Av400 A^5\n"
                                     "-1  Hello (2)  repeat 2, 2 events: Av400 A^5\n");

    // Every group, and a whole macro.xml, in JSON.
    const Result all = Run({"--json", "macros", "--export", file}, false);
    ASSERT_EQ(all.exit, 0) << all.err;
    // The JSON export prints the groups it wrote, with ids -1 as in the file.
    EXPECT_EQ(all.out.rfind("{\"macros\":[{\"id\":-1,\"name\":\"Hello\",", 0), 0u) << all.out;
    EXPECT_NE(all.out.find("{\"id\":-1,\"name\":\"Two\",\"repeat\":1,\"events\":[]}]}\n"), std::string::npos)
        << all.out;
    // Importing the two-group file gives Hello (3) and a free Two; importing this folder's whole
    // macro.xml then gives Hello (4) and Two (2), since Two was just taken.
    for (const auto& [source, names] : {std::pair(file, std::vector<std::string>{"Hello (3)", "Two"}),
                                        std::pair((folder_ / "macro.xml").string(),
                                                  std::vector<std::string>{"Hello (4)", "Two (2)"})}) {
        const Result json = there({"--json", "macros", "--import", source});
        EXPECT_EQ(json.exit, 0) << json.err;
        EXPECT_NE(json.out.find("{\"id\":-1,\"name\":\"" + names[0] + "\",\"repeat\":2,"), std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("{\"id\":-1,\"name\":\"" + names[1] + "\",\"repeat\":1,\"events\":[]}]}\n"),
                  std::string::npos)
            << json.out;
    }

    // Refused imports must leave the other library byte for byte.
    const std::string before = ReadFile(other / "macro.xml");
    struct Refused {
        fs::path file;
        std::string reason;
    };
    // The first 60 bytes of a valid file end inside its XML.
    WriteFile(folder_ / "cut.xml", ReadFile(file).substr(0, 60));
    // A lone \xe9 byte is not UTF-8; the first group is fine, so the error names group 2 by its
    // place counted from 1.
    WriteFile(folder_ / "latin1.xml", "<record><group name=\"Fine\"/><group name=\"Caf\xe9\"/></record>");
    for (const Refused& refused : {Refused{folder_ / "config.xml", "it is not a macro group file"},
                                   Refused{folder_ / "cut.xml", "it is not well-formed XML (damaged or cut short)"},
                                   Refused{folder_ / "none.xml", "there is no such file"},
                                   Refused{folder_ / "latin1.xml", "the name of group 2 is not valid UTF-8"}}) {
        const Result result = there({"macros", "--import", refused.file.string()});
        EXPECT_EQ(result.exit, 2);
        EXPECT_EQ(result.err, "keylumectl: " + refused.file.string() + " cannot be imported: " + refused.reason + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(other / "macro.xml"), before);
    }
    const std::string unwritable = (folder_ / "no-folder" / "x.xml").string();
    const Result failed = Run({"macros", "--export", unwritable}, false);
    // Writing into a missing folder exits 1, not 2.
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(failed.err, "keylumectl: " + unwritable + " cannot be written: no such file or directory\n");
}

// "-" is the standard output of backup and macros --export, written as the
// file would be and with nothing else, and the standard input of restore and
// macros --import.
TEST_F(KeylumectlTest, ADashIsTheStandardOutputOrInput) {
    VirtualKeyboardState original = FactoryKeyboardState();
    SetKeyWord(original, 5, 0x2004);
    SetKeyboard(original);
    const fs::path file = folder_ / "file.xml";
    // Each command writes to - twice, first plain and then with --json; the file copy is always
    // made without --json, so --json must not change what - carries.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"backup"}, {"macros", "--export"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> toFile = command, toOutput = command;
        toFile.push_back(file.string());
        toOutput.push_back("-");
        for (const bool json : {false, true}) {
            if (json) toOutput.insert(toOutput.begin(), "--json");
            const Result printed = Run(toOutput);
            ASSERT_EQ(printed.exit, 0) << printed.err;
            ASSERT_EQ(Run(toFile).exit, 0);
            // Standard output holds exactly the file's bytes, with no summary line.
            EXPECT_EQ(printed.out, ReadFile(file));
            EXPECT_EQ(printed.err, "");
        }
        // No file named - appears in the current folder, which is also the children's, since Start
        // does not change it.
        EXPECT_FALSE(fs::exists("-"));
    }

    ASSERT_EQ(Run({"backup", file.string()}).exit, 0);
    SetKeyboard(FactoryKeyboardState());
    // From here on every Run reads input_ as its standard input.
    input_ = file;
    const Result restored = Run({"restore", "-"});
    EXPECT_EQ(restored.exit, 0) << restored.err;
    EXPECT_EQ(Keyboard().keyCodes, original.keyCodes);

    ASSERT_EQ(Run({"macros", "--export", file.string()}, false).exit, 0);
    // The same Hello group comes back from standard input and becomes Hello (2), since Hello is
    // already in the library.
    const Result imported = Run({"macros", "--import", "-"}, false);
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "1 macro group imported from the standard input: \"Hello (2)\"\n");

    // config.xml is refused as a group file.
    input_ = folder_ / "config.xml";
    const Result refused = Run({"macros", "--import", "-"}, false);
    EXPECT_EQ(refused.exit, 2);
    EXPECT_EQ(refused.err, "keylumectl: the standard input cannot be imported: it is not a macro group file\n");
}

// backup and macros --export write only a regular file or a new name, never
// a device, a named pipe, a socket or a folder, nor through a link that
// another user planted; nor over one of keylume's own files.
void ExpectWrittenOnlyWhereAllowed(bool asRoot, const std::function<Result(std::vector<std::string>)>& run) {
    // For backup and macros --export, the bytes the command prints to - are what an allowed target
    // must receive; ExpectSavesOnlyWhereAllowed gets a maker of fresh temporary folders and a save
    // function to try targets with.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"backup"}, {"macros", "--export"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> toOutput = command;
        toOutput.push_back("-");
        const std::string contents = run(toOutput).out;
        // Empty output would make every content comparison meaningless.
        ASSERT_FALSE(contents.empty());
        ExpectSavesOnlyWhereAllowed(
            asRoot,
            [] {
                std::string pattern = (fs::temp_directory_path() / "keylumectl-target-XXXXXX").string();
                // Throwing ends the check when no folder can be made.
                if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
                return fs::path(pattern);
            },
            [&](const std::string& name, std::string& reason) {
                std::vector<std::string> arguments = command;
                arguments.push_back(name);
                const Result result = run(arguments);
                const std::string prefix = "keylumectl: " + name + " cannot be written: ";
                // A refusal, exit 2 with the cannot-be-written prefix, passes back only the reason
                // without its final newline; any other failure passes the whole error text.
                if (result.exit == 2 && result.err.rfind(prefix, 0) == 0)
                    reason = result.err.substr(prefix.size(), result.err.size() - prefix.size() - 1);
                else
                    reason = result.err;
                // Only exit 0 counts as saved.
                return result.exit == 0;
            },
            contents);
    }
}

TEST_F(KeylumectlTest, WritesOnlyARegularFileOrANewName) {
    ExpectWrittenOnlyWhereAllowed(false, [this](std::vector<std::string> arguments) { return Run(arguments); });
}

TEST_F(KeylumectlTest, NeverWritesThroughWhatAnotherUserPlanted) {
    ExpectWrittenOnlyWhereAllowed(true, [this](std::vector<std::string> arguments) { return Run(arguments); });
}

TEST_F(KeylumectlTest, NeverWritesOverItsOwnFiles) {
    // link.xml points at the library, so refusing it shows the check follows links.
    fs::create_symlink(folder_ / "macro.xml", folder_ / "link.xml");
    const struct {
        fs::path file;
        std::string reason;
    } own[] = {
        {folder_ / "macro.xml", "it is keylume's macro library"},
        {folder_ / "link.xml", "it is keylume's macro library"},
        {folder_ / "config.xml", "it is keylume's config.xml"},
        {StateFile(), "it is the virtual keyboard's state file"},
        {folder_ / "new-state.xml", "it is the virtual keyboard's state file"},
    };
    for (const auto& [file, reason] : own) {
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"backup"}, {"macros", "--export"}}) {
            SCOPED_TRACE(file.string() + " " + command[0]);
            // A missing file compares as empty, so the check also proves that no file was made.
            const std::string before = fs::exists(file) ? ReadFile(file) : "";
            // new-state.xml does not exist but is the --simulate target, so it is refused by name;
            // for the other files the usual state file is simulated.
            std::vector<std::string> arguments{"--simulate=" + (file.filename() == "new-state.xml" ? file : StateFile()).string()};
            arguments.insert(arguments.end(), command.begin(), command.end());
            arguments.push_back(file.string());
            // simulated is false because --simulate is already among the arguments.
            const Result result = Run(arguments, false);
            EXPECT_EQ(result.exit, 2);
            EXPECT_EQ(result.err, "keylumectl: " + file.string() + " cannot be written: " + reason + "\n");
            EXPECT_EQ(fs::exists(file) ? ReadFile(file) : "", before);
        }
    }
    EXPECT_EQ(ReadFile(folder_ / "macro.xml"), kMacroXml);
}

// A value the keyboard cannot take as it is, in a group file or in a library
// written by hand or by an older keylume, is refused with its reason: the
// import takes nothing, and assign sends nothing rather than wrap or cut it.
TEST_F(KeylumectlTest, MacroValuesTheKeyboardCannotTakeAreRefusedNotWrapped) {
    std::string events;
    // 110 items alternating pressed and released, one more than the 109 events the keyboard takes.
    for (int e = 0; e < 110; ++e) events += "<item code=\"30\" state=\"" + std::to_string(e % 2) + "\"/>";
    const struct {
        std::string group;
        std::string reason;
    } cases[] = {
        {"repeat=\"100000\"><item code=\"30\" state=\"1\"/>", "repeat 100000 is not from 0 to 255"},
        {"repeat=\"1\"><item code=\"30\" state=\"1\" delay=\"40000\"/>", "event 1: delay 40000 is not from 0 to 32767"},
        {"repeat=\"1\"><item code=\"30\" state=\"1\" delay=\"-5\"/>", "event 1: delay -5 is not from 0 to 32767"},
        {"repeat=\"1\"><item code=\"30\" state=\"7\"/>", "event 1: state 7 is neither 1 (pressed) nor 0 (released)"},
        {"repeat=\"1\"><item code=\"-1\" state=\"1\"/>", "event 1: code -1 is no key the keyboard knows"},
        {"repeat=\"1\">" + events, "110 events are more than the 109 the keyboard takes"},
    };
    const std::string library = ReadFile(folder_ / "macro.xml");
    const fs::path file = folder_ / "old.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case is a group with id 3 named Old, whose opening tag the case text finishes.
        const std::string groups = "<record><group id=\"3\" name=\"Old\" " + c.group + "</group></record>";
        WriteFile(file, groups);
        // The import refuses the group, naming it by its place, 1, and its name.
        const Result imported = Run({"macros", "--import", file.string()}, false);
        EXPECT_EQ(imported.exit, 2);
        EXPECT_EQ(imported.err,
                  "keylumectl: " + file.string() + " cannot be imported: group 1 \"Old\": " + c.reason + "\n");
        EXPECT_EQ(ReadFile(folder_ / "macro.xml"), library);

        // The same group now stands in the library itself, as a hand-written file would hold it.
        WriteFile(folder_ / "macro.xml", groups);
        // By name and by id 3 the group is refused with exit 2, and nothing reaches the keyboard.
        for (const char* group : {"Old", "3"}) {
            const Result assigned = Run({"assign", "9", "--macro", group, "--play-mode", "1"});
            EXPECT_EQ(assigned.exit, 2);
            EXPECT_EQ(assigned.err, "keylumectl: macro group \"Old\" cannot go to the keyboard: " + c.reason + "\n");
            EXPECT_EQ(Keyboard(), FactoryKeyboardState());
        }
        WriteFile(folder_ / "macro.xml", library);
    }
}

// Setup and group files are refused above 16 MB by their size, before they
// are read: a sparse file of 3 GB takes no disk and is never read.
TEST_F(KeylumectlTest, FilesLargerThan16MbAreRefusedUnread) {
    const fs::path huge = folder_ / "huge.xml";
    const int descriptor = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    // off_t{3} << 30 is 3 GiB (3221225472 bytes); ftruncate makes a sparse file, so it takes no
    // disk space.
    ASSERT_EQ(::ftruncate(descriptor, off_t{3} << 30), 0);
    ::close(descriptor);
    const std::string library = ReadFile(folder_ / "macro.xml");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"restore", huge.string()}, huge.string() + " cannot be read: it is larger than 16 MB"},
        {{"macros", "--import", huge.string()}, huge.string() + " cannot be imported: it is larger than 16 MB"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.exit, 2);
        EXPECT_EQ(result.err, "keylumectl: " + c.message + "\n");
    }
    EXPECT_EQ(Keyboard(), FactoryKeyboardState());
    EXPECT_EQ(ReadFile(folder_ / "macro.xml"), library);
}

// Under a memory limit, a file within the size cap that still needs more
// memory than there is is refused with the reason, never an abort.
TEST_F(KeylumectlTest, AFileThatNeedsMoreMemoryThanThereIsIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#endif
    if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit";
    const fs::path setup = folder_ / "many.keylume.xml";
    // About 3.9 million empty elements fill 15 MiB (15728640 bytes): under the 16 MB cap, yet
    // costly to parse.
    std::string elements = "<keylume-setup format=\"1\">";
    while (elements.size() < 15 * 1024 * 1024) elements += "<a/>";
    WriteFile(setup, elements + "</keylume-setup>");
    const fs::path groups = folder_ / "many.xml";
    // The group file reaches the same size with small groups.
    std::string group = "<record>";
    while (group.size() < 15 * 1024 * 1024) group += "<group name=\"g\"><item code=\"30\"/></group>";
    WriteFile(groups, group + "</record>");
    const std::string library = ReadFile(folder_ / "macro.xml");
    for (const auto& [arguments, message] :
         {std::pair<std::vector<std::string>, std::string>{{"restore", setup.string()},
                                                            setup.string() + " is not restored: "},
          {{"macros", "--import", groups.string()}, groups.string() + " cannot be imported: "}}) {
        // prlimit caps the child's address space at 100000000 bytes and then runs the tool.
        std::vector<std::string> all{"--as=100000000", (folder_ / "keylumectl").string(),
                                     "--simulate=" + StateFile().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Result result = RunWithEnvironment("/usr/bin/prlimit", all, {}, folder_);
        // Running out of memory is a refusal with exit 2, not an abort.
        EXPECT_EQ(result.exit, 2);
        EXPECT_EQ(result.err, "keylumectl: " + message + "it is too large to read (not enough memory)\n");
    }
    EXPECT_EQ(Keyboard(), FactoryKeyboardState());
    EXPECT_EQ(ReadFile(folder_ / "macro.xml"), library);
}

// What "names" prints (for scripts and the shell's completion) is what the
// commands take, and it needs no keyboard.
TEST_F(KeylumectlTest, NamesListWhatTheCommandsAccept) {
    // Runs names without a keyboard; its standard error must be empty.
    const auto names = [&](const std::string& what) {
        const Result result = Run({"names", what}, false);
        EXPECT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return Lines(result.out);
    };
    EXPECT_EQ(names("functions"), std::vector<std::string>{"Mute"});
    EXPECT_EQ(names("combos"), std::vector<std::string>{"Copy"});
    EXPECT_EQ(names("macros"), std::vector<std::string>{"Hello"});
    EXPECT_EQ(Run({"--json", "names", "combos"}, false).out, "{\"names\":[\"Copy\"]}\n");

    const std::vector<std::string> positions = names("positions");
    ASSERT_EQ(positions.size(), 106u) << "positions 0 to 106 have names; \",\" cannot stand in paint's list";
    EXPECT_EQ(positions[0], "Fn");
    EXPECT_EQ(positions[105], "K56");
    std::string all;
    // The names are joined into one comma list, and paint taking it shows that each listed name is
    // accepted.
    for (const std::string& name : positions) all += (all.empty() ? "" : ",") + name;
    const Result painted = Run({"paint", all, "123456"});
    EXPECT_EQ(painted.exit, 0) << painted.err;

    const std::vector<std::string> keys = names("keys");
    ASSERT_GT(keys.size(), 100u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Pad 0"), keys.end());
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "each key once";
    // The first listed key, a name with a space and the last listed key must all assign.
    for (const std::string& key : {keys.front(), std::string("Pad 0"), keys.back()}) {
        SCOPED_TRACE(key);
        const Result assigned = Run({"assign", "5", "--key", key});
        EXPECT_EQ(assigned.exit, 0) << assigned.err;
    }
}

// Names from a shared group file or setup file reach the terminal with their
// control characters escaped, so they cannot drive it; JSON escapes them its
// own way.
TEST_F(KeylumectlTest, ControlCharactersInNamesAreShownEscaped) {
    // An ESC ] ... BEL sequence that would set the terminal title, then DEL and the two-byte UTF-8
    // form of U+0085.
    const std::string hostile = "Evil\x1b]0;owned\x07\x7f\xc2\x85!";
    // In text output each of these shows as \x and two hex digits, U+0085 as \x85.
    const std::string shown = "Evil\\x1b]0;owned\\x07\\x7f\\x85!";
    const std::string groups = (folder_ / "hostile.xml").string();
    // The item's key name carries an ESC [2J sequence too.
    WriteFile(groups, "<record><group repeat=\"1\" name=\"" + hostile + "\"><item name=\"A\x1b[2J\" code=\"30\" "
                      "delay=\"1\" state=\"1\"/></group></record>");

    const Result imported = Run({"macros", "--import", groups}, false);
    ASSERT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "1 macro group imported from " + groups + ": \"" + shown + "\"\n");
    EXPECT_EQ(Lines(Run({"macros"}, false).out).back(), "-1  " + shown + "  repeat 1, 1 events: A\\x1b[2Jv1");
    EXPECT_EQ(Lines(Run({"names", "macros"}, false).out).back(), shown);
    EXPECT_NE(Run({"--json", "names", "macros"}, false).out.find("\"Evil\\u001b]0;owned\\u0007\x7f\xc2\x85!\""),
              std::string::npos);

    // A mode name the keyboard holds (after its name field's 2 flag bytes).
    VirtualKeyboardState original = FactoryKeyboardState();
    const char modeName[] = "Static\x1b[5m";
    // sizeof counts the terminator, so 11 bytes go into the name.
    std::memcpy(original.modeAttributes[0].data() + 2, modeName, sizeof modeName);
    SetKeyboard(original);
    EXPECT_NE(Run({"info"}).out.find("*  0  Static\\x1b[5m"), std::string::npos);

    original = FactoryKeyboardState();
    SetKeyWord(original, 7, 0x3000);
    original.macros[0] = MacroBytes("Greet", 1, {{29, 0x64, 0x80}, {29, 0x64, 0}});
    SetKeyboard(original);
    const std::string setup = (folder_ / "shared.keylume.xml").string();
    ASSERT_EQ(Run({"backup", setup}).exit, 0);
    std::string text = ReadFile(setup);
    const std::string greet = "name=\"Greet\"";
    const size_t name = text.find(greet);
    ASSERT_NE(name, std::string::npos);
    // The setup's macro name is swapped for one holding ESC[31m, so the dry run must escape it
    // when it names the change.
    WriteFile(setup, text.replace(name, greet.size(), "name=\"Co\x1b[31mpy\""));
    SetKeyboard(FactoryKeyboardState());
    const Result restored = Run({"restore", setup, "--dry-run"});
    ASSERT_EQ(restored.exit, 0) << restored.err;
    EXPECT_NE(restored.out.find("would change key 7: macro \"Co\\x1b[31mpy\" (type 3)\n"), std::string::npos)
        << restored.out;
}

// Another program holding the keyboard's lock longer than the wait is said
// as such, and the command changes nothing.
TEST_F(KeylumectlTest, AKeyboardAnotherProgramKeepsLockedIsReportedAsBusy) {
    // Takes the lock name for this state file without waiting, and holds it until the test ends.
    const CrossProcessLock held("virtual keyboard:" + StateFile().lexically_normal().string(),
                                std::chrono::milliseconds(0));
    ASSERT_TRUE(held.Held());
    const Result result = Run({"profile", "1"});
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(result.err,
              "keylumectl: another program is changing the keyboard, so nothing was changed; try again when it is "
              "done\n");
    // The memory is unchanged after the refusal.
    EXPECT_EQ(Keyboard(), FactoryKeyboardState());
}

// The lock's warning, when no lock file can be made, names the program.
TEST_F(KeylumectlTest, AnUnusableLockFileIsSaidOnceUnderTheToolsName) {
    const fs::path runtime = folder_ / "runtime";
    // A folder stands at the locks path the error names, so no lock file can be made there.
    fs::create_directories(runtime / "keylume" / "locks");
    // 0700 keeps the runtime folders private.
    fs::permissions(runtime, fs::perms::owner_all);
    fs::permissions(runtime / "keylume", fs::perms::owner_all);
    const Result result = RunWithEnvironment(folder_ / "keylumectl",
                                             {"--simulate=" + StateFile().string(), "profile", "1"},
                                             {"XDG_RUNTIME_DIR=" + runtime.string()}, folder_);
    // The change still goes through with exit 0; the warning is the whole of standard error, so it
    // is said once.
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.err, "keylumectl: programs changing the keyboard at once are not kept apart: " +
                              (runtime / "keylume" / "locks").string() + ": Is a directory\n");
}

TEST_F(KeylumectlTest, WatchPrintsTheConnectionUntilStopped) {
    // The callback waits for the first full line, and then Run sends SIGTERM; exit 0 means watch
    // ends cleanly on the signal.
    const Result result = Run({"--json", "watch"}, true, [&] { EXPECT_TRUE(Printed("\n")); });
    EXPECT_EQ(result.exit, 0) << result.err;
    // Exactly one event: connection state 2.
    EXPECT_EQ(result.out, "{\"event\":\"connection\",\"state\":2}\n");
}

// Another program pulls the keyboard out and plugs it in again through the
// state file, as a user would at the USB port.
TEST_F(KeylumectlTest, WatchShowsHotPlug) {
    VirtualHidOptions options;
    options.stateFile = StateFile().string();
    // A second platform on the same state file plays the hand at the USB port.
    VirtualHidPlatform port(options);
    const Result result = Run({"--json", "watch"}, true, [&] {
        // Each step waits until watch reports the one before, so no event is missed or merged. An
        // ASSERT here only leaves the callback, and SIGTERM follows anyway.
        ASSERT_TRUE(Printed("\"state\":2}"));
        port.Unplug();
        ASSERT_TRUE(Printed("\"state\":0}"));
        port.Plug();
        ASSERT_TRUE(Printed("\"profiles\""));
    });
    EXPECT_EQ(result.exit, 0) << result.err;
    // An arrival publishes state 1; the read that follows publishes the
    // profiles again.
    EXPECT_EQ(result.out, "{\"event\":\"connection\",\"state\":2}\n"
                          "{\"event\":\"connection\",\"state\":0}\n"
                          "{\"event\":\"connection\",\"state\":1}\n"
                          "{\"event\":\"profiles\",\"count\":3,\"active\":0}\n");
}

TEST_F(KeylumectlTest, ADeniedKeyboardExitsFourWithTheFix) {
    // Options {true, true} make the keyboard deny opening, as the expected permission denied
    // shows.
    SetKeyboard(FactoryKeyboardState(), {true, true});
    const std::string before = ReadFile(StateFile());
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"info"}, {"profile", "1"}, {"watch"}}) {
        SCOPED_TRACE(arguments[0]);
        const Result result = Run(arguments);
        EXPECT_EQ(result.exit, 4);
        EXPECT_NE(result.err.find("permission denied"), std::string::npos) << result.err;
        // The message names the udev rule file.
        EXPECT_NE(result.err.find("70-keylume.rules"), std::string::npos);
        EXPECT_EQ(result.out, "");
        // watch also exits at once instead of waiting.
        EXPECT_EQ(ReadFile(StateFile()), before);
    }
}


// The permission bits of a path, or 01000000 when stat fails: a value that no 12-bit mode can
// equal, so a missing path fails the comparison.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

// Beside config.xml in a writable folder the tool is portable: every path is
// the program folder's, and a denied keyboard is answered with the commands
// that copy the rule from there.
TEST_F(KeylumectlTest, PortableItKeepsEverythingInItsFolder) {
    // canonical because the tool prints resolved paths.
    const std::string here = fs::canonical(folder_).string();
    const Result text = Run({"paths"}, false);
    EXPECT_EQ(text.exit, 0) << text.err;
    // Every user file is in the program folder; the udev rule there is only a copy to install.
    EXPECT_EQ(text.out, "mode             portable\n"
                        "program folder   " + here + "\n"
                        "data folder      " + here + "\n"
                        "resource folder  " + here + "/uires\n"
                        "config read      " + here + "/config.xml\n"
                        "user config      " + here + "/config.xml\n"
                        "macro folder     " + here + "\n"
                        "macros           " + here + "/macro.xml\n"
                        "state file       " + here + "/virtual-keyboard.xml\n"
                        "updater          none\n"
                        "udev rule        " + here + "/70-keylume.rules (udev does not read it there)\n");
    const Result json = Run({"--json", "paths"}, false);
    EXPECT_EQ(json.out.rfind("{\"mode\":\"portable\",\"programFolder\":\"" + here + "\",", 0), 0u) << json.out;
    EXPECT_NE(json.out.find(",\"updater\":null,\"udevRule\":\"" + here + "/70-keylume.rules\",\"udevReadsRule\":false}\n"),
              std::string::npos)
        << json.out;

    // When the keyboard is denied in portable mode, the cp command points at the program folder's
    // rule.
    SetKeyboard(FactoryKeyboardState(), {true, true});
    const Result denied = Run({"info"});
    EXPECT_EQ(denied.exit, 4);
    EXPECT_EQ(denied.err, "keylumectl: a keyboard is there but cannot be opened: permission denied; install the udev "
                          "rule that comes with keylume, then plug the keyboard in again:\n"
                          "  sudo cp " + here + "/70-keylume.rules /etc/udev/rules.d/\n"
                          "  sudo udevadm control --reload-rules && sudo udevadm trigger\n");
}

// A portable folder that became read-only keeps using its own files: its
// macros are listed, and a command that would save them says it cannot and
// exits 1, leaving macro.xml as it was. Root is not stopped by permissions,
// so as root the tool runs as "nobody".
TEST_F(KeylumectlTest, AReadOnlyPortableFolderKeepsItsOwnFiles) {
    const fs::path here = fs::canonical(folder_);
    const fs::path keyboard = here / "keyboard";
    fs::create_directory(keyboard);
    const fs::path state = keyboard / "state.xml";
    VirtualKeyboardState withMacro = FactoryKeyboardState();
    SetKeyWord(withMacro, 2, 0x3001);
    withMacro.macros[1] = MacroBytes("On the keyboard", 1, {{0x04, 0x0A, 0x80}, {0x04, 0x0A, 0x00}});
    WriteFile(state, KeyboardStateToXml(withMacro));
    const bool root = ::geteuid() == 0;
    // As root, the keyboard folder and state file are handed to owner 65534, while the program
    // folder stays root's with mode 0755, which the setpriv run cannot write.
    if (root) {
        ASSERT_EQ(::chown(keyboard.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    }
    // 0555 for a normal user and 0755 as root: either way the running user cannot write the
    // program folder.
    fs::permissions(here, root ? fs::perms(0755) : fs::perms(0555));
    // HOME names a missing folder, so no user files can be found there instead.
    const std::vector<std::string> environment{"HOME=/nonexistent", "PATH=/usr/bin:/bin"};
    const auto run = [&](std::vector<std::string> arguments) {
        // Without root the tool runs directly, with the keyboard folder as its working folder.
        if (!root) return RunWithEnvironment(here / "keylumectl", arguments, environment, keyboard);
        arguments.insert(arguments.begin(),
                         {"--reuid=nobody", "--regid=nogroup", "--clear-groups", (here / "keylumectl").string()});
        return RunWithEnvironment("/usr/bin/setpriv", arguments, environment, keyboard);
    };

    // paths and macros work from the read-only folder: it is still portable and its library is
    // readable.
    const Result paths = run({"paths"});
    EXPECT_EQ(paths.exit, 0) << paths.err;
    EXPECT_NE(paths.out.find("mode             portable\n"), std::string::npos) << paths.out;
    EXPECT_NE(paths.out.find("macros           " + (here / "macro.xml").string() + "\n"), std::string::npos);
    const Result macros = run({"macros"});
    EXPECT_EQ(macros.exit, 0) << macros.err;
    EXPECT_NE(macros.out.find("Hello"), std::string::npos) << macros.out;

    const std::string blocked = (here / "macro.xml").string() + " cannot be written: the program folder is read-only";
    // profile makes its change, as standard output says, yet exits 1 because the macro imported on
    // connecting cannot be saved.
    const Result profile = run({"--simulate=" + state.string(), "profile", "1"});
    EXPECT_EQ(profile.exit, 1);
    EXPECT_EQ(profile.err, "keylumectl: macros will not be saved: " + blocked + "\n");
    EXPECT_EQ(profile.out, "profile 1 is active\n");
    // Importing the library into itself is refused for the same reason.
    const Result imported = run({"macros", "--import", (here / "macro.xml").string()});
    EXPECT_EQ(imported.exit, 1);
    EXPECT_EQ(imported.err, "keylumectl: " + blocked + "\n");
    // Write permission comes back so the library can be checked and TearDown can delete the
    // folder.
    fs::permissions(here, fs::perms(0700));
    EXPECT_EQ(ReadFile(here / "macro.xml"), kMacroXml);
}

// Installed under a prefix, with a home folder that holds nothing yet: bare
// --simulate keeps the keyboard in the default state file, the library's
// first save makes its folder, both private; nothing is written under the
// prefix.
TEST_F(KeylumectlTest, InstalledItKeepsTheUsersFilesInTheHomeFolder) {
    const fs::path prefix = fs::canonical(folder_) / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/keylume");
    fs::copy_file(KEYLUMECTL, prefix / "bin/keylumectl");
    // config.xml goes under share/keylume, not beside the tool.
    WriteFile(prefix / "share/keylume/config.xml", kConfigXml);
    const fs::path home = fs::canonical(folder_) / "home";
    fs::create_directory(home);
    // XDG_CONFIG_HOME is relative and so is not used; the user config falls back to HOME/.config.
    const std::vector<std::string> environment{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                               "XDG_CONFIG_HOME=relative", "PATH=/usr/bin:/bin"};
    const auto run = [&](std::vector<std::string> arguments) {
        return RunWithEnvironment(prefix / "bin/keylumectl", std::move(arguments), environment, folder_);
    };

    const Result paths = run({"paths"});
    EXPECT_EQ(paths.exit, 0);
    for (const std::string& line :
         {std::string("mode             installed\n"), "data folder      " + prefix.string() + "/share/keylume\n",
          "config read      " + prefix.string() + "/share/keylume/config.xml\n",
          "user config      " + home.string() + "/.config/keylume/config.xml\n",
          "macros           " + home.string() + "/data/keylume/macro.xml\n",
          "state file       " + home.string() + "/.local/state/keylume/virtual-keyboard.xml\n",
          "udev rule        " + prefix.string() + "/lib/udev/rules.d/70-keylume.rules (udev does not read it there)\n"})
        EXPECT_NE(paths.out.find(line), std::string::npos) << line << paths.out;

    const fs::path state = home / ".local/state/keylume/virtual-keyboard.xml";
    // Bare --simulate uses the default state file under HOME/.local/state, created with mode 0600,
    // with each new folder on the way 0700.
    ASSERT_EQ(run({"--simulate", "profile", "1"}).exit, 0);
    EXPECT_EQ(Mode(state), 0600u);
    for (const char* folder : {".local", ".local/state", ".local/state/keylume"}) EXPECT_EQ(Mode(home / folder), 0700u);
    EXPECT_NE(run({"--simulate", "--json", "info"}).out.find("\"activeProfile\":1"), std::string::npos)
        << "the next run finds the keyboard as the last one left it";

    // A combination goes to the keyboard as a macro, which the library keeps.
    const Result assigned = run({"--simulate", "assign", "9", "--combo", "Copy"});
    // The combination becomes macro slot 0 and is kept in a new library under XDG_DATA_HOME, which
    // has private modes too.
    EXPECT_EQ(assigned.exit, 0) << assigned.err;
    EXPECT_EQ(Mode(home / "data/keylume/macro.xml"), 0600u);
    EXPECT_EQ(Mode(home / "data/keylume"), 0700u);
    // The library now holds Copy with the four events of the combination.
    EXPECT_EQ(run({"--simulate", "macros"}).out, "0  Copy  repeat 1, 4 events: Zv100 Cv100 C^100 Z^100\n");

    std::vector<std::string> underPrefix;
    // Everything under the prefix is listed recursively; only the installed files may be there.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix))
        underPrefix.push_back(fs::relative(entry.path(), prefix).string());
    std::sort(underPrefix.begin(), underPrefix.end());
    EXPECT_EQ(underPrefix, (std::vector<std::string>{"bin", "bin/keylumectl", "share", "share/keylume",
                                                     "share/keylume/config.xml"}));

    // The denying options are written straight into the default state file.
    WriteFile(state, KeyboardStateToXml(FactoryKeyboardState(), {true, true}));
    const Result denied = run({"--simulate", "info"});
    EXPECT_EQ(denied.exit, 4);
    // The suggested commands name the rule under the prefix's lib/udev/rules.d.
    EXPECT_NE(denied.err.find("\n  sudo cp " + prefix.string() + "/lib/udev/rules.d/70-keylume.rules /etc/udev/rules.d/\n"
                              "  sudo udevadm control --reload-rules && sudo udevadm trigger\n"),
              std::string::npos)
        << denied.err;
}

}  // namespace
