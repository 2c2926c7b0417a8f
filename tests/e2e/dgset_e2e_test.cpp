// The real dgset binary beside the real dgsetup: what dgset writes is what
// DGSETUP's dialogue writes for the same keys, what it prints is what
// DGSETUP's screen shows, and a line it refuses leaves the file alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "pty_session.h"
#include "sample_maker.h"
#include "storage/target_file.h"

extern char** environ;

namespace {

// xterm's bytes for keys DGSETUP is given.
const std::string F1 = "\x1bOP";

constexpr int32_t RECORD_OFFSET = 177;

struct DgsetRun {
    int status = -1;  // -1: did not exit normally
    std::string output;
    std::string errors;
};

// A user of no files of ours, for runs as someone else than root.
constexpr uid_t NOBODY = 65534;

// Runs dgset (or binary) in directory with arguments; DGSETUP_MEMORY only
// when given. output, when given, is its standard output instead of a pipe
// read here; user, when not this process's own, the user it runs as.
DgsetRun runDgset(const std::string& directory, const std::vector<std::string>& arguments,
                  const std::string& memory = "", int closedDescriptor = -1, int output = -1, uid_t user = geteuid(),
                  const char* binary = DGSET_BINARY) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    std::vector<std::string> words = {binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (strncmp(*entry, "DGSETUP_", 8) != 0) environment.push_back(*entry);
    if (!memory.empty()) environment.push_back("DGSETUP_MEMORY=" + memory);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        dup2(output >= 0 ? output : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (closedDescriptor >= 0) close(closedDescriptor);
        if (chdir(directory.c_str()) != 0) _exit(126);
        // Opened while still ourselves: the other user may not reach the
        // build folder (a home folder of mode 0700), only run the program.
        int program = open(argv[0], O_RDONLY | O_CLOEXEC);
        if (program < 0) _exit(127);
        if (user != geteuid() && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(125);
        fexecve(program, argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    DgsetRun run;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.output, &run.errors};
    int open = 2;
    while (open > 0 && poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
    return run;
}

// An expected text (CR LF, as the PC console ends its lines) as dgset
// writes it into a pipe or file on Linux: lines ended by LF, as Linux's
// text files end them, and no bell, which rings on a terminal only.
std::string linuxText(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (text.compare(i, 2, "\r\n") != 0 && text[i] != '\a') lines += text[i];
    return lines;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    return line;
}

// A record with settings of its own, so that every change shows.
SettingsRecord customRecord() {
    SettingsRecord record = defaultRecord();
    record.delayTicks = record.delayTicksCopy = 10 * 1092 + 5;
    record.auxWord = 7;
    record.blankLockKey = 0x2D78;  // x
    record.lockKey = 0x2F76;       // v
    record.toggleKey = 0x3062;     // b
    const uint8_t password[PASSWORD_FIELD_SIZE] = {0x1E, 0x30, 0, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA};
    memcpy(record.password, password, sizeof password);
    return record;
}

struct DgsetEndToEnd : ::testing::Test {
    std::string directory = makeTempDirectory();

    void SetUp() override { ASSERT_FALSE(directory.empty()); }
    void TearDown() override { removeTree(directory); }

    std::string path(const std::string& name) const { return directory + "/" + name; }

    std::vector<uint8_t> writeTarget(const std::string& name, const SettingsRecord& record,
                                     SampleLayout layout = SampleLayout{}) {
        std::vector<uint8_t> bytes = makeSample(record, layout);
        EXPECT_TRUE(writeWholeFile(path(name), bytes));
        return bytes;
    }

    // dgsetup typed into at its terminal once its menu is up: keys only a
    // terminal sends (F1) come through, and Enter is CR.
    ProgramEnd runDgsetup(const std::string& name, const std::string& keys, std::string* shown = nullptr) {
        PtySession session;
        SessionOptions options;
        options.program = DGSETUP_BINARY;
        options.directory = directory;
        options.arguments = {name};
        EXPECT_TRUE(session.start(options)) << session.failure();
        EXPECT_TRUE(session.readUntil(MAIN_MENU)) << visible(session.transcript());
        session.send(keys);
        ProgramEnd end = session.waitForEnd();
        if (shown) *shown = session.transcript();
        return end;
    }

    ProgramEnd runInTerminal(const char* program, const std::string& name, const std::string& keys, const char* lang,
                             std::string* shown) {
        return runInTerminal(program, std::vector<std::string>{name}, keys, lang, shown);
    }

    ProgramEnd runInTerminal(const char* program, const std::vector<std::string>& arguments, const std::string& keys,
                             const char* lang, std::string* shown) {
        PtySession session;
        SessionOptions options;
        options.program = program;
        options.lang = lang;
        options.directory = directory;
        options.arguments = arguments;
        options.inputFromPipe = true;
        EXPECT_TRUE(session.start(options)) << session.failure();
        session.send(keys);
        session.closeInput();
        ProgramEnd end = session.waitForEnd();
        if (shown) *shown = session.transcript();
        return end;
    }
};

// What dgset prints for a record, worked out here from its fields: a key
// as its letter upper-cased, or as its word where that is no printable
// character but the blank.
std::string expectedListing(const SettingsRecord& r) {
    auto letter = [](KeystrokeWord key) {
        char c = static_cast<char>(key & 0xFF);
        if (c <= ' ' || c >= 0x7F) {
            char word[16];
            snprintf(word, sizeof word, "word:%04X", key);
            return std::string(word);
        }
        return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    };
    bool none = r.password[0] == NO_PASSWORD || r.password[0] == 0;
    return linuxText(dgsetListing(r.delayTicks / 1092, r.delayTicks, letter(r.blankLockKey), letter(r.lockKey),
                                  letter(r.toggleKey), r.blankLockKey, r.lockKey, r.toggleKey, !none));
}

// The value of key in a listing whose lines end with lineEnd; "" when it
// is not there.
std::string listed(const std::string& listing, const std::string& key, const std::string& lineEnd = "\n") {
    for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find(lineEnd, at);
        if (end == std::string::npos) break;
        if (listing.compare(at, key.size() + 1, key + "=") == 0)
            return listing.substr(at + key.size() + 1, end - at - key.size() - 1);
        at = end + lineEnd.size();
    }
    return "";
}

TEST_F(DgsetEndToEnd, PrintsTheSettingsAsDgsetupsScreenShowsThem) {
    struct Case {
        const char* what;
        SettingsRecord record;
    };
    SettingsRecord none = defaultRecord(), longest = defaultRecord(), zero = defaultRecord(),
                   emptyPassword = defaultRecord();
    none.password[0] = NO_PASSWORD;
    none.password[1] = 0;
    longest.delayTicks = 65535;     // shows 60
    longest.blankLockKey = 0x3B00;  // F1: character code 0
    longest.lockKey = 0x1C0D;       // Enter
    zero.delayTicks = 0;
    zero.delayTicksCopy = 1234;  // never shown
    emptyPassword.password[0] = 0;
    const Case cases[] = {
        {"defaults", defaultRecord()},
        {"lower-case keys", customRecord()},
        {"no password", none},
        {"65535 ticks, F1 and Enter", longest},
        {"no delay", zero},
        {"empty password", emptyPassword},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = writeTarget("DIMGUARD.COM", c.record);
        DgsetRun run = runDgset(directory, {"dimguard.com"});
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.errors, "") << c.what;
        EXPECT_EQ(visible(run.output), visible(expectedListing(c.record))) << c.what;
        EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), bytes) << c.what << ": printing writes nothing";

        // On a terminal both go through the same console: a letter dgset
        // lists there is the letter DGSETUP shows. A key listed as its word
        // is listed so on the terminal too.
        for (const char* lang : {"C", "C.UTF-8"}) {
            std::string listing, screen;
            EXPECT_EQ(runInTerminal(DGSET_BINARY, "DIMGUARD.COM", "", lang, &listing), exitedWith(0));
            EXPECT_EQ(runInTerminal(DGSETUP_BINARY, "DIMGUARD.COM", "q", lang, &screen), exitedWith(0));
            // The terminal makes dgset's LF a CR LF; DGSETUP's is raw.
            const std::string lineEnd = "\r\n";
            std::string expected = settingsScreen(std::stoi(listed(listing, "delay", lineEnd)), '\x01', '\x02', '\x03');
            const char* keys[] = {"blank", "lock", "toggle"};
            bool letters = true;
            for (int i = 0; i < 3; ++i) {
                std::string key = listed(listing, keys[i], lineEnd);
                EXPECT_EQ(key, listed(run.output, keys[i])) << c.what << ", LANG=" << lang;
                letters = letters && key.size() == 1;
                expected.replace(expected.find(static_cast<char>(i + 1)), 1, key);
            }
            if (letters) {
                EXPECT_EQ(visible(screen), visible(expected)) << c.what << ", LANG=" << lang;
            }
        }
    }
}

// The same settings made twice from the same file: with dgset, and with
// A name holding CP437's control glyphs (bell, CR, LF) is shown with those
// glyphs on a terminal, never acted on: in a message and on the save menu.
TEST_F(DgsetEndToEnd, ANameShowsItsControlCodesAsGlyphs) {
    struct Case {
        const char* lang;
        const char* shown;  // "D\aG\r\n.com" as the terminal gets it, the name as typed
    };
    const Case cases[] = {
        {"C.UTF-8", "D\u2022G\u266A\u25D9.com"}, {"C", "D?G??.com"},  // a terminal that is not UTF-8: '?'
    };
    writeTarget("D\aG\r\n.com", customRecord());
    for (const Case& c : cases) {
        std::string missing, menu;
        EXPECT_EQ(runInTerminal(DGSETUP_BINARY, "n\aG\r\n.com", "", c.lang, &missing), exitedWith(255));
        std::string message = "Error! Can not find or error opening n" + std::string(c.shown).substr(1) + "!";
        EXPECT_NE(missing.find(message), std::string::npos) << visible(missing);
        EXPECT_EQ(std::count(missing.begin(), missing.end(), '\a'), 1) << "only the message's own bell";
        EXPECT_EQ(runInTerminal(DGSETUP_BINARY, "D\aG\r\n.com", "c7\nXVBab12\nq", c.lang, &menu), exitedWith(0));
        EXPECT_NE(menu.find(std::string("S = Save current settings to ") + c.shown), std::string::npos)
            << visible(menu);
        EXPECT_EQ(menu.find('\a'), std::string::npos) << visible(menu);
    }
}

// DGSETUP's change dialogue (or R) typed in. The files must be the same.
TEST_F(DgsetEndToEnd, WritesWhatDgsetupsDialogueWritesForTheSameKeys) {
    struct Case {
        std::vector<std::string> line;
        std::string keys;
        std::string screenAfter;  // DGSETUP's screen on the file dgset wrote
    };
    const Case cases[] = {
        {{"delay=7", "blank=X", "lock=V", "toggle=B", "password=AB12"},
         "c7\rXVBab12\rs",
         settingsScreen(7, 'X', 'V', 'B')},
        {{"DELAY=0", "Blank=word:2C7A", "lock=word:3B00", "toggle=q", "PassWord="},
         "c0\rz" + F1 + "Q\rs",
         settingsScreen(0, 'Z', '?', 'Q')},  // code 0 as a terminal that is not UTF-8 shows it
        {{"password=1234567890", "delay=60", "lock=m", "blank=word:1E61", "toggle=word:0231"},
         "c60\raM11234567890\rs",
         settingsScreen(60, 'A', 'M', '1')},
        {{"defaults"}, "r", settingsScreen(4, 'Z', 'L', 'D')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> original = writeTarget("BYDGSET.COM", customRecord());
        writeTarget("BYHAND.COM", customRecord());
        DgsetRun run = runDgset(directory, [&] {
            std::vector<std::string> words = {"bydgset.com"};
            words.insert(words.end(), c.line.begin(), c.line.end());
            return words;
        }());
        EXPECT_EQ(run.status, 0) << joined(c.line) << ": " << visible(run.errors);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(runDgsetup("BYHAND.COM", c.keys), exitedWith(0)) << joined(c.line);
        std::vector<uint8_t> byDgset = readWholeFile(path("BYDGSET.COM"));
        EXPECT_EQ(byDgset, readWholeFile(path("BYHAND.COM"))) << joined(c.line);
        EXPECT_NE(byDgset, original) << joined(c.line);
        std::string shown;
        EXPECT_EQ(runDgsetup("BYDGSET.COM", "q", &shown), exitedWith(0));
        EXPECT_EQ(visible(shown), visible(c.screenAfter)) << joined(c.line);
    }
}

TEST_F(DgsetEndToEnd, DefaultsComeFirstWhereverTheyStand) {
    SettingsRecord expected = customRecord();
    expected.delayTicks = expected.delayTicksCopy = 4 * 1092;
    expected.auxWord = DEFAULT_AUX_WORD;
    expected.blankLockKey = 0x2C7A;
    expected.lockKey = DEFAULT_LOCK_KEY;
    expected.toggleKey = DEFAULT_TOGGLE_KEY;
    expected.password[0] = DEFAULT_PASSWORD[0];
    expected.password[1] = 0;
    for (std::vector<std::string> line : {std::vector<std::string>{"delay=4", "defaults", "blank=word:2C7A"},
                                          {"defaults", "blank=word:2C7A", "delay=4"},
                                          {"blank=word:2C7A", "delay=4", "DEFAULTS"}}) {
        writeTarget("T.COM", customRecord());
        line.insert(line.begin(), "T.COM");
        EXPECT_EQ(runDgset(directory, line).status, 0) << joined(line);
        EXPECT_EQ(readWholeFile(path("T.COM")), makeSample(expected, SampleLayout{})) << joined(line);
    }
}

// Every line that is not understood whole is refused before the file is
// opened: status 1, one message naming what is wrong, the file as it was.
TEST_F(DgsetEndToEnd, RefusedLinesLeaveTheFileByteForByte) {
    struct Case {
        std::vector<std::string> words;  // after the file's name
        std::string message;
    };
    const Case cases[] = {
        {{"colour=red"}, unknownSetting("colour")},
        {{"delay=5", "passwort=AB"}, unknownSetting("passwort")},
        {{"x"}, unknownSetting("x")},
        {{"del=5"}, unknownSetting("del")},
        {{"blank=word:FFFFF"}, badValue("blank=word:FFFFF")},
        {{"=5"}, NAMELESS_SETTING},  // nothing of the word is shown
        {{" delay=5"}, NAMELESS_SETTING},
        {{"!password=SECRET7"}, NAMELESS_SETTING},
        {{"password:SECRET7"}, unknownSetting("password")},
        {{"pass-word=SECRET7"}, unknownSetting("pass")},
        {{"delay=5", "passwort SECRET7"}, unknownSetting("passwort")},
        {{"top_secret=1"}, unknownSetting("top_secret")},
        {{"delay=61"}, badValue("delay=61")},
        {{"delay=-1"}, badValue("delay=-1")},
        {{"delay=+5"}, badValue("delay=+5")},
        {{"delay="}, badValue("delay=")},
        {{"delay"}, badValue("delay")},
        {{"delay=5m"}, badValue("delay=5m")},
        {{"delay=99999999999"}, badValue("delay=99999999999")},
        {{"delay=5", "Delay=6"}, givenTwice("Delay")},
        {{"lock=A", "blank=B", "lock=A"}, givenTwice("lock")},
        {{"defaults", "defaults"}, givenTwice("defaults")},
        {{"defaults=1"}, badValue("defaults=1")},
        {{"blank=XY"}, badValue("blank=XY")},
        {{"blank="}, badValue("blank=")},
        {{"toggle=1"}, badValue("toggle=1")},
        {{"lock=word:12G4"}, badValue("lock=word:12G4")},
        {{"lock=word:123"}, badValue("lock=word:123")},
        {{"lock=word:12345"}, badValue("lock=word:12345")},
        {{"lock=2C5A"}, badValue("lock=2C5A")},
        {{"lock=word:"}, badValue("lock=word:")},
        {{"password=ABCDE123456"}, badValue("password")},
        {{"password=AB-12"}, badValue("password")},
        {{"password=AB 12"}, badValue("password")},
        {{"password"}, badValue("password")},
        {{"password=A", "password=B"}, givenTwice("password")},
        {{"/R", "-r", "delay=5"}, givenTwice("-r")},
        {{"/R"}, RESIDENT_WITHOUT_SETTING},
        {{"delay=5", "blank=X", "password=AB12", "toggle=%"}, badValue("toggle=%")},
        {{std::string(100, 'k') + "=1"}, unknownSetting(std::string(80, 'k') + "...")},
    };
    SettingsRecord record = customRecord();
    std::vector<uint8_t> original = writeTarget("DIMGUARD.COM", record);
    for (const Case& c : cases) {
        std::vector<std::string> words = {"DIMGUARD.COM"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        DgsetRun run = runDgset(directory, words);
        EXPECT_EQ(run.status, 1) << joined(words);
        EXPECT_EQ(visible(run.errors), visible(linuxText(c.message))) << joined(words);
        EXPECT_EQ(run.output, "") << joined(words);
        EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), original) << joined(words);
        for (const char* secret : {"ABCDE", "AB-12", "AB 12", "SECRET7"})
            EXPECT_EQ(run.errors.find(secret), std::string::npos) << "a password is never shown";
    }
    // A bad line is refused before any file is looked at.
    DgsetRun missing = runDgset(directory, {"NOSUCH.COM", "delay=61"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, linuxText(badValue("delay=61")));
}

// A file that cannot be used: nothing is done, and the status says so (255,
// unlike DGSETUP's 0 for a file that is not DIMGUARD, since a script that
// only reads the status must not take it for done).
TEST_F(DgsetEndToEnd, FilesThatCannotBeUsedEndWith255AndStayAsTheyWere) {
    SampleLayout cut;
    cut.size = RECORD_OFFSET + RECORD_SIZE - 1;
    std::vector<uint8_t> plain(3000, 'A');
    std::vector<uint8_t> cutBytes = makeSample(defaultRecord(), cut);
    ASSERT_TRUE(writeWholeFile(path("PLAIN.COM"), plain));
    ASSERT_TRUE(writeWholeFile(path("CUT.COM"), cutBytes));
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    std::vector<uint8_t> readOnly = writeTarget("RO.COM", defaultRecord());
    ASSERT_EQ(chmod(path("RO.COM").c_str(), 0444), 0);
    struct Case {
        std::vector<std::string> words;
        std::string errors;
    };
    const Case cases[] = {
        {{"nosuch.com"}, dgsetOpenError("nosuch.com", OpenWhy::NOT_FOUND)},  // names as typed
        {{"nosuch.com", "delay=5"}, dgsetOpenError("nosuch.com", OpenWhy::NOT_FOUND)},
        {{"nofolder/dg.com"}, dgsetOpenError("nofolder/dg.com", OpenWhy::NOT_FOUND)},
        {{"plain.com/dg.com"}, dgsetOpenError("plain.com/dg.com", OpenWhy::NOT_FOUND)},
        {{"folder"}, dgsetOpenError("folder", OpenWhy::FOLDER)},
        {{"folder", "delay=5"}, dgsetOpenError("folder", OpenWhy::FOLDER)},
        {{std::string(256, 'a'), "delay=5"}, dgsetOpenError(std::string(256, 'a'), OpenWhy::NAME_TOO_LONG)},
        {{"/dev/null"}, dgsetOpenError("/dev/null", OpenWhy::NOT_A_FILE)},
        {{"RO.COM", "delay=5"}, dgsetOpenError("RO.COM", OpenWhy::READ_ONLY)},
        {{"plain.com"}, NOT_DIMGUARD},
        {{"PLAIN.COM", "delay=5"}, NOT_DIMGUARD},
        {{"/r", "CUT.COM", "defaults"}, NOT_DIMGUARD},
    };
    for (const Case& c : cases) {
        DgsetRun run = runDgset(directory, c.words);
        EXPECT_EQ(run.status, 255) << joined(c.words);
        EXPECT_EQ(visible(run.errors), visible(linuxText(c.errors))) << joined(c.words);
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(readWholeFile(path("PLAIN.COM")), plain);
    EXPECT_EQ(readWholeFile(path("CUT.COM")), cutBytes);
    EXPECT_EQ(readWholeFile(path("RO.COM")), readOnly);
}

// A file no one may write is listed, whoever asks (root, or its owner, who
// may not open it for writing at all), and a change to it refused as one
// to a read-only file, the file untouched.
TEST_F(DgsetEndToEnd, AReadOnlyFileIsListedAndAChangeRefusedAsReadOnly) {
    std::vector<uint8_t> readOnly = writeTarget("RO.COM", customRecord());
    ASSERT_EQ(chmod(path("RO.COM").c_str(), 0444), 0);
    for (bool asOwner : {false, true}) {
        SCOPED_TRACE(asOwner ? "its owner" : "root");
        if (asOwner) {
            if (geteuid() == 0 && chown(path("RO.COM").c_str(), NOBODY, NOBODY) != 0) GTEST_SKIP() << "no chown";
            ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
        }
        uid_t user = asOwner && geteuid() == 0 ? NOBODY : geteuid();
        DgsetRun listing = runDgset(directory, {"ro.com"}, "", -1, -1, user);
        EXPECT_EQ(listing.status, 0) << listing.errors;
        EXPECT_EQ(listing.output, expectedListing(customRecord()));
        DgsetRun change = runDgset(directory, {"ro.com", "delay=5"}, "", -1, -1, user);
        EXPECT_EQ(change.status, 255);
        EXPECT_EQ(visible(change.errors), visible(linuxText(dgsetOpenError("ro.com", OpenWhy::READ_ONLY))));
        EXPECT_EQ(readWholeFile(path("RO.COM")), readOnly);
    }
}

// A file this user may not open is said to be so.
TEST_F(DgsetEndToEnd, AFileThisUserMayNotOpenIsSaidToBe) {
    if (geteuid() != 0) GTEST_SKIP() << "takes another user";
    writeTarget("SECRET.COM", customRecord());
    ASSERT_EQ(chmod(path("SECRET.COM").c_str(), 0600), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    DgsetRun run = runDgset(directory, {"SECRET.COM"}, "", -1, -1, NOBODY);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(visible(run.errors), visible(linuxText(dgsetOpenError("SECRET.COM", OpenWhy::NO_PERMISSION))));
}

// A name is as long as Linux takes it: folders nested past 260 characters,
// far past the 127 of DOS's command line, open, list and save in DGSET and
// DGSETUP; a name of PATH_MAX characters or more is refused whole.
TEST_F(DgsetEndToEnd, LongPathsOpenAsLinuxTakesThem) {
    std::string name;
    for (char part : {'a', 'b', 'c'}) {
        name += std::string(100, part) + "/";
        ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
    }
    name += "DIMGUARD.COM";
    writeTarget(name, customRecord());
    DgsetRun listing = runDgset(directory, {name});
    EXPECT_EQ(listing.status, 0) << listing.errors;
    EXPECT_EQ(listing.output, expectedListing(customRecord()));
    DgsetRun save = runDgset(directory, {name, "delay=9"});
    EXPECT_EQ(save.status, 0) << save.errors;
    EXPECT_EQ(listed(runDgset(directory, {name}).output, "delay"), "9");
    EXPECT_EQ(runDgsetup(name, "q"), exitedWith(0));

    std::string tooLong = name;
    while (tooLong.size() < PATH_MAX) tooLong = "./" + tooLong;
    DgsetRun refused = runDgset(directory, {tooLong});
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.output, "");
    std::string shown = tooLong.substr(0, 252);  // as typed, cut
    EXPECT_EQ(refused.errors, linuxText(dgsetOpenError(shown + "...", OpenWhy::NAME_TOO_LONG)));
}

// Started with standard output or the error stream closed, the file would
// take its place, and the listing or a message would land in it. A listing
// into a closed output is not written, and said so.
TEST_F(DgsetEndToEnd, AClosedStandardDescriptorIsNotTheFile) {
    std::vector<uint8_t> plain(3000, 'A');
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        ASSERT_TRUE(writeWholeFile(path("PLAIN.COM"), plain));
        std::vector<uint8_t> original = writeTarget("DIMGUARD.COM", defaultRecord());
        DgsetRun listing = runDgset(directory, {"DIMGUARD.COM"}, "", fd);
        EXPECT_EQ(listing.status, fd == STDOUT_FILENO ? 255 : 0) << fd;
        EXPECT_EQ(visible(listing.errors), fd == STDOUT_FILENO ? visible(linuxText(LISTING_NOT_WRITTEN)) : "");
        EXPECT_EQ(runDgset(directory, {"PLAIN.COM"}, "", fd).status, 255);
        EXPECT_EQ(runDgset(directory, {"DIMGUARD.COM", "delay=99"}, "", fd).status, 1);
        EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), original) << fd;
        EXPECT_EQ(readWholeFile(path("PLAIN.COM")), plain) << fd;
    }
}

// Starts program with standard output closed where /dev holds nothing (a
// mount namespace of its own), so the closed descriptor cannot be filled:
// its exit status, or 77 where no namespace can be had.
int runWithoutDevices(const std::string& directory, const char* program, const std::string& name) {
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/dev", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        int input[2];
        if (pipe(input) != 0 || dup2(input[0], STDIN_FILENO) < 0) _exit(126);
        close(input[1]);
        close(STDOUT_FILENO);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execl(program, program, name.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// A closed standard descriptor that cannot be filled ends the program
// before any file is opened: the target would take its place.
TEST_F(DgsetEndToEnd, AClosedDescriptorThatCannotBeFilledEndsTheStart) {
    for (const char* program : {DGSET_BINARY, DGSETUP_BINARY}) {
        std::vector<uint8_t> original = writeTarget("DIMGUARD.COM", customRecord());
        int status = runWithoutDevices(directory, program, "DIMGUARD.COM");
        if (status == 77) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(status, 255) << program;
        EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), original) << program;
    }
}

// Help asked for, anywhere before "--", is a success; shown for want of
// any word at all, it is not.
TEST_F(DgsetEndToEnd, HelpFitsOneScreenAndEndsWithZeroWhenAskedFor) {
    writeTarget("DIMGUARD.COM", defaultRecord());
    std::string first;
    for (std::vector<std::string> words : {std::vector<std::string>{},
                                           {"/?"},
                                           {"-?"},
                                           {"--help"},
                                           {"--HELP"},
                                           {"-h"},
                                           {"-H"},
                                           {"DIMGUARD.COM", "delay=5", "/?"},
                                           {"colour=red", "-?"},
                                           {"--dry-run", "-h"},
                                           {"--version", "--help"},
                                           {"-h", "--", "DIMGUARD.COM"}}) {
        DgsetRun run = runDgset(directory, words);
        EXPECT_EQ(run.status, words.empty() ? 1 : 0) << joined(words);
        EXPECT_EQ(run.errors, "") << joined(words);
        if (first.empty()) first = run.output;
        EXPECT_EQ(run.output, first) << joined(words);
    }
    EXPECT_EQ(visible(first), visible(linuxText(DGSET_USAGE)));
    std::istringstream lines(first);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LT(line.size(), 80u) << line;
    }
    EXPECT_LE(count, 24);
    EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), makeSample(defaultRecord(), SampleLayout{}));
}

TEST_F(DgsetEndToEnd, VersionIsOneLineAndZero) {
    std::vector<uint8_t> original = writeTarget("DIMGUARD.COM", defaultRecord());
    for (std::vector<std::string> words : {std::vector<std::string>{"--version"},
                                           {"-V"},
                                           {"--VERSION"},
                                           {"DIMGUARD.COM", "delay=5", "--version"},
                                           {"--dry-run", "-V"}}) {
        DgsetRun run = runDgset(directory, words);
        EXPECT_EQ(run.status, 0) << joined(words);
        EXPECT_EQ(run.output, linuxText(versionLine("DGSET"))) << joined(words);
        EXPECT_EQ(run.errors, "") << joined(words);
    }
    EXPECT_EQ(readWholeFile(path("DIMGUARD.COM")), original);
}

// A word that starts with "-" is an option: one DGSET does not know is
// refused, not taken for the file; after "--" it is the file or a setting.
TEST_F(DgsetEndToEnd, UnknownOptionsAreRefusedAndDoubleDashEndsOptions) {
    std::vector<uint8_t> original = writeTarget("R.COM", customRecord());
    writeTarget("-R.COM", customRecord());
    struct Case {
        std::vector<std::string> words;
        std::string errors;
    };
    const Case refused[] = {
        {{"--dry-run", "R.COM", "delay=3"}, unknownOption("--dry-run")},
        {{"R.COM", "delay=3", "-x"}, unknownOption("-x")},
        {{"-R.COM", "delay=3"}, unknownOption("-R")},
        {{"--password=SECRET7", "R.COM"}, unknownOption("--password")},
        {{"R.COM", "--", "-r"}, NAMELESS_SETTING},  // a setting now, and no name in front
        {{"R.COM", "--", "--help"}, NAMELESS_SETTING},
        {{"--", "--help"}, dgsetOpenError("--help", OpenWhy::NOT_FOUND)},
        {{"--", "-V"}, dgsetOpenError("-V", OpenWhy::NOT_FOUND)},
    };
    for (const Case& c : refused) {
        DgsetRun run = runDgset(directory, c.words);
        EXPECT_EQ(run.status, c.errors.find("opening") != std::string::npos ? 255 : 1) << joined(c.words);
        EXPECT_EQ(visible(run.errors), visible(linuxText(c.errors))) << joined(c.words);
        EXPECT_EQ(run.output, "") << joined(c.words);
        EXPECT_EQ(run.errors.find("SECRET7"), std::string::npos);
    }
    EXPECT_EQ(readWholeFile(path("R.COM")), original);
    EXPECT_EQ(readWholeFile(path("-R.COM")), original);

    SettingsRecord saved = customRecord();
    saved.delayTicks = saved.delayTicksCopy = 3 * 1092;
    for (std::vector<std::string> words :
         {std::vector<std::string>{"--", "-R.COM", "delay=3"}, {"-r", "--", "-R.COM", "delay=3"}}) {
        writeTarget("-R.COM", customRecord());
        DgsetRun run = runDgset(directory, words);
        EXPECT_EQ(run.status, 0) << joined(words) << ": " << run.errors;
        EXPECT_EQ(readWholeFile(path("-R.COM")), makeSample(saved, SampleLayout{})) << joined(words);
    }
    EXPECT_EQ(readWholeFile(path("R.COM")), original);
}

// A message rings the bell on a terminal, never into a script's log.
TEST_F(DgsetEndToEnd, MessagesRingTheBellOnATerminalOnly) {
    DgsetRun piped = runDgset(directory, {"NOSUCH.COM"});
    EXPECT_EQ(piped.status, 255);
    EXPECT_EQ(piped.errors.find('\a'), std::string::npos) << visible(piped.errors);
    std::string shown;
    EXPECT_EQ(runInTerminal(DGSET_BINARY, std::vector<std::string>{"NOSUCH.COM"}, "", "C", &shown), exitedWith(255));
    EXPECT_NE(shown.find("NOSUCH.COM! No such file.\r\n\a"), std::string::npos) << visible(shown);
}

// Help and version are output asked for: into a full device (or, for
// DGSET, a pipe whose reader is gone; DGSETUP ends by the signal there, as
// Linux programs do) they are said not written, with 255, never the status
// of a help text or version shown.
TEST_F(DgsetEndToEnd, HelpOrVersionThatCannotBeWrittenIsSaidAndEndsWith255) {
    struct Case {
        const char* program;
        std::vector<std::string> words;
        std::string errors;  // as the program writes them into a pipe
    };
    const Case cases[] = {
        {DGSET_BINARY, {"--help"}, linuxText(HELP_NOT_WRITTEN)},
        {DGSET_BINARY, {}, linuxText(HELP_NOT_WRITTEN)},
        {DGSET_BINARY, {"--version"}, linuxText(VERSION_NOT_WRITTEN)},
        {DGSETUP_BINARY, {"--help"}, lfLines(HELP_NOT_WRITTEN)},  // DGSETUP's messages keep their bell
        {DGSETUP_BINARY, {"?", "x"}, lfLines(HELP_NOT_WRITTEN)},
        {DGSETUP_BINARY, {"--version"}, linuxText(VERSION_NOT_WRITTEN)},
    };
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int gone[2];
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    close(gone[0]);
    for (const Case& c : cases) {
        for (int output : {full, gone[1]}) {
            if (output == gone[1] && strcmp(c.program, DGSETUP_BINARY) == 0) continue;
            DgsetRun run = runDgset(directory, c.words, "", -1, output, geteuid(), c.program);
            EXPECT_EQ(run.status, 255) << c.program << " " << joined(c.words);
            EXPECT_EQ(visible(run.errors), visible(c.errors)) << c.program << " " << joined(c.words);
        }
    }
    close(full);
    close(gone[1]);
}

// DGSETUP's help and messages into a file or pipe are Linux text, lines
// ended by LF (its messages keep their bell); a terminal gets CR LF, as its
// screen does.
TEST_F(DgsetEndToEnd, DgsetupsHelpAndMessagesIntoAPipeEndTheirLinesWithLf) {
    DgsetRun help = runDgset(directory, {"--help"}, "", -1, -1, geteuid(), DGSETUP_BINARY);
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(visible(help.output), visible(lfLines(USAGE)));
    EXPECT_EQ(help.errors, "");
    DgsetRun missing = runDgset(directory, {"nosuch.com"}, "", -1, -1, geteuid(), DGSETUP_BINARY);
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(visible(missing.errors), visible(lfLines(openError("nosuch.com"))));
    DgsetRun two = runDgset(directory, {"a.com", "b.com"}, "", -1, -1, geteuid(), DGSETUP_BINARY);
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(visible(two.errors), visible(lfLines(ONE_NAME_ONLY_REFUSAL)));
    EXPECT_EQ(two.output, "");
    std::string shown;
    EXPECT_EQ(runInTerminal(DGSETUP_BINARY, "--help", "", "C", &shown), exitedWith(1));
    EXPECT_EQ(visible(shown), visible(USAGE));
}

// DGSETUP's --version, as the sole argument only: beside it, a word is
// what DGSETUP's command line makes of it.
TEST_F(DgsetEndToEnd, DgsetupsVersionIsTakenAsItsSoleArgumentOnly) {
    std::string shown;
    EXPECT_EQ(runInTerminal(DGSETUP_BINARY, "--version", "", "C", &shown), exitedWith(0));
    EXPECT_EQ(shown, versionLine("DGSETUP"));  // the terminal's CR LF
    EXPECT_EQ(runInTerminal(DGSETUP_BINARY, std::vector<std::string>{"--version", "x"}, "q", "C", &shown),
              exitedWith(1))
        << "two words: a bad command line";
    EXPECT_EQ(visible(shown), visible(ONE_NAME_ONLY_REFUSAL));
}

// A resident copy in a memory image: only /R (or -r) touches it, with the
// guarded copy DGSETUP makes; a failure there is reported with status 255,
// the save into the file standing.
TEST_F(DgsetEndToEnd, SlashRCopiesTheSaveIntoTheResidentCopy) {
    constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;
    constexpr size_t SEGMENT_START = 0x3456 * 16;
    SettingsRecord resident = customRecord();
    std::vector<uint8_t> image(IMAGE_SIZE, 0);
    memcpy(&image[SEGMENT_START], "IN=", 3);
    memcpy(&image[SEGMENT_START + 3], &resident, RECORD_SIZE);
    const std::string imagePath = path("memory.img");
    auto residentNow = [&] {
        std::vector<uint8_t> now = readWholeFile(imagePath);
        return std::vector<uint8_t>(now.begin() + SEGMENT_START + 3, now.begin() + SEGMENT_START + 3 + RECORD_SIZE);
    };
    auto bytesOf = [](const SettingsRecord& r) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
        return std::vector<uint8_t>(p, p + RECORD_SIZE);
    };
    SettingsRecord saved = customRecord();
    saved.delayTicks = saved.delayTicksCopy = 3 * 1092;

    struct Case {
        std::vector<std::string> words;
        std::string memory;  // "": no DGSETUP_MEMORY
        int status;
        std::string errors;
        bool copied;
    };
    const Case cases[] = {
        {{"T.COM", "delay=3"}, imagePath, 0, "", false},
        {{"/R", "T.COM", "delay=3"}, imagePath, 0, "", true},
        {{"T.COM", "delay=3", "-R"}, imagePath, 0, "", true},
        {{"/r", "T.COM", "delay=3"}, "", 0, NO_MEMORY_NAMED, false},  // no memory to look in: said so
        {{"T.COM", "delay=3"}, "", 0, "", false},
        {{"/r", "T.COM", "delay=3"}, path("nosuch.img"), 255, RESIDENT_SEARCH_FAILED, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeWholeFile(imagePath, image));
        writeTarget("T.COM", customRecord());
        DgsetRun run = runDgset(directory, c.words, c.memory);
        EXPECT_EQ(run.status, c.status) << joined(c.words);
        EXPECT_EQ(visible(run.errors), visible(linuxText(c.errors))) << joined(c.words);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(residentNow(), bytesOf(c.copied ? saved : resident)) << joined(c.words);
        EXPECT_EQ(readWholeFile(path("T.COM")), makeSample(saved, SampleLayout{})) << joined(c.words);
    }

    // A DIMGUARD whose record lies elsewhere than this file says: its code
    // is not overwritten.
    ASSERT_TRUE(writeWholeFile(imagePath, image));
    SampleLayout elsewhere;
    elsewhere.recordOffset = 400;
    writeTarget("FAR.COM", customRecord(), elsewhere);
    DgsetRun run = runDgset(directory, {"FAR.COM", "/R", "delay=3"}, imagePath);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, linuxText(RESIDENT_UPDATE_FAILED));
    EXPECT_EQ(readWholeFile(imagePath), image);
    EXPECT_EQ(readWholeFile(path("FAR.COM")), makeSample(saved, elsewhere));
}

// A listing that cannot be written whole (a full disk, a reader gone from
// the pipe) is a failure a script can see, never an empty "success".
TEST_F(DgsetEndToEnd, AListingThatCannotBeWrittenEndsWith255) {
    std::vector<uint8_t> original = writeTarget("T.COM", customRecord());
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int gone[2];
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    close(gone[0]);
    for (int output : {full, gone[1]}) {
        DgsetRun run = runDgset(directory, {"T.COM"}, "", -1, output);
        EXPECT_EQ(run.status, 255) << (output == full ? "/dev/full" : "a closed pipe");
        EXPECT_EQ(visible(run.errors), visible(linuxText(LISTING_NOT_WRITTEN)));
    }
    close(full);
    close(gone[1]);
    EXPECT_EQ(readWholeFile(path("T.COM")), original);
}

// The record as the file holds it now.
SettingsRecord recordIn(const std::string& file) {
    TargetFile target{};
    SettingsRecord record{};
    if (!fileOpen(file.c_str(), &target.file)) return record;
    if (findSignature(target) == SearchResult::FOUND && readRecord(target) == FileResult::OK) record = target.record;
    closeTarget(target);
    return record;
}

// Two dgsets saving into one file at once: each change is in the file, or
// the one that lost says so with 255. Never both 0 with a change lost.
TEST_F(DgsetEndToEnd, TwoWritersAtOnceLoseNoChangeUnseen) {
    constexpr int ROUNDS = 150;
    int refused = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        writeTarget("T.COM", defaultRecord());
        struct Writer {
            std::vector<std::string> words;
            pid_t pid;
            int status;
        } writers[2] = {{{DGSET_BINARY, "T.COM", "delay=9"}, -1, -1}, {{DGSET_BINARY, "T.COM", "blank=X"}, -1, -1}};
        for (Writer& w : writers) {
            w.pid = fork();
            if (w.pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                if (chdir(directory.c_str()) != 0) _exit(126);
                std::vector<char*> argv;
                for (std::string& word : w.words) argv.push_back(word.data());
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                _exit(127);
            }
        }
        for (Writer& w : writers) {
            int waitStatus = 0;
            waitpid(w.pid, &waitStatus, 0);
            w.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
            ASSERT_TRUE(w.status == 0 || w.status == 255) << w.words[2] << " ended with " << w.status;
        }
        SettingsRecord now = recordIn(path("T.COM"));
        EXPECT_EQ(now.delayTicks == 9 * 1092, writers[0].status == 0) << "round " << round;
        EXPECT_EQ(now.blankLockKey == 0x2D58, writers[1].status == 0) << "round " << round;
        refused += (writers[0].status != 0) + (writers[1].status != 0);
        if (HasFailure()) break;
    }
    std::printf("%d of %d saves refused as the other writer's came first\n", refused, 2 * ROUNDS);
}

// Another writer holding a lock on the whole file: a save waits about 2 s
// and then fails, the file as that writer has it; showing the settings
// never waits. Linux programs lock with flock, Windows programs under wine
// or over Samba with a byte-range lock (a process's own, or an open file's).
struct OtherWritersLock {
    const char* kind;
    int (*take)(int fd);
};

int rangeLock(int fd, int command, short type = F_WRLCK) {
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, command, &whole);
}

const OtherWritersLock OTHER_WRITERS_LOCKS[] = {
    {"flock", [](int fd) { return flock(fd, LOCK_EX); }},
    {"a process's range lock", [](int fd) { return rangeLock(fd, F_SETLK); }},
    {"an open file's range lock", [](int fd) { return rangeLock(fd, F_OFD_SETLK); }},
    // A shared lock, as a Windows program's LockFileEx without
    // LOCKFILE_EXCLUSIVE_LOCK takes one under wine: it reads, and a save
    // must not write under it.
    {"a process's shared range lock", [](int fd) { return rangeLock(fd, F_SETLK, F_RDLCK); }},
    {"an open file's shared range lock", [](int fd) { return rangeLock(fd, F_OFD_SETLK, F_RDLCK); }},
};

TEST_F(DgsetEndToEnd, ASaveWaitsForAnotherWritersLockAListingDoesNot) {
    for (const OtherWritersLock& lock : OTHER_WRITERS_LOCKS) {
        SCOPED_TRACE(lock.kind);
        std::vector<uint8_t> original = writeTarget("T.COM", customRecord());
        int other = open(path("T.COM").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(lock.take(other), 0);
        auto start = std::chrono::steady_clock::now();
        DgsetRun listing = runDgset(directory, {"T.COM"});
        auto listed = std::chrono::steady_clock::now();
        DgsetRun save = runDgset(directory, {"T.COM", "delay=9"});
        auto saved = std::chrono::steady_clock::now();
        close(other);
        EXPECT_EQ(listing.status, 0);
        EXPECT_EQ(listing.output, expectedListing(customRecord()));
        EXPECT_LT(listed - start, std::chrono::milliseconds(1000)) << "the listing waited for the lock";
        EXPECT_EQ(save.status, 255);
        EXPECT_EQ(visible(save.errors), visible(linuxText(fileError("write", "T.COM"))));
        EXPECT_GE(saved - listed, std::chrono::milliseconds(1500)) << "the save did not wait for the lock";
        EXPECT_EQ(readWholeFile(path("T.COM")), original);
    }
}

}  // namespace

// Readable failures for ProgramEnd.
void PrintTo(const ProgramEnd& end, std::ostream* out) { *out << describe(end); }
