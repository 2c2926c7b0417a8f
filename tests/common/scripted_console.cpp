/*
 * Stands in for the platform's keyboard, console and exit calls, so that a whole program can run
 * inside a test process. A run loads the script and clears the captured text, then calls the
 * program; readKey feeds it words, the write functions append to the two transcripts, and
 * exitProgram jumps back into the runner. All of this state is file-wide, so runs must follow one
 * another and never nest. A limit on the output has to be set before the run it is meant for.
 */
#include "scripted_console.h"

#include <csetjmp>
#include <limits>
#include <stdexcept>

#include "dialogue/program_flow.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace {

std::vector<KeystrokeWord> script;
size_t nextKey = 0;
std::string capturedOutput;
std::string capturedErrors;
bool ranOut = false;
// Filled by setjmp in runScriptedProgram and valid only until that function returns, so
// exitProgram may be called only during a run.
std::jmp_buf programEnd;
int endStatus = 0;
constexpr size_t NO_LIMIT = std::numeric_limits<size_t>::max();
size_t outputRoom = NO_LIMIT;

// Scan codes of the US keyboard's main block, by unshifted character.
KeystrokeWord wordFor(char c) {
    static const char* const ROWS[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    // Keys in a row have consecutive scan codes, so a character's index is added to its row's
    // first: 'e' is at index 2 of the second row, 0x10 + 2 = 0x12, giving the word 0x1265.
    static const int FIRST_SCAN[] = {0x02, 0x10, 0x1E, 0x2B};
    static const char SHIFTED_DIGITS[] = "!@#$%^&*()_+";
    if (c == ' ') return 0x3920;
    if (c == '\r' || c == '\n') return 0x1C0D;
    // A capital keeps its letter key's scan code and changes only the low byte: 'a' is 0x1E61, so
    // 'A' becomes 0x1E41.
    if (c >= 'A' && c <= 'Z')
        return static_cast<KeystrokeWord>((wordFor(static_cast<char>(c - 'A' + 'a')) & 0xFF00) | c);
    for (int i = 0; SHIFTED_DIGITS[i]; ++i)
        if (c == SHIFTED_DIGITS[i]) return static_cast<KeystrokeWord>(((0x02 + i) << 8) | c);
    for (int row = 0; row < 4; ++row)
        for (int i = 0; ROWS[row][i]; ++i)
            if (ROWS[row][i] == c)
                return static_cast<KeystrokeWord>(((FIRST_SCAN[row] + i) << 8) | static_cast<unsigned char>(c));
    // Shifted punctuation outside the digit row, such as ':', is in no table and ends here too.
    throw std::invalid_argument(std::string("no key types ") + c);
}

}  // namespace

KeystrokeWord readKey(KeyKind) {
    if (nextKey >= script.size()) {
        // Must be set before exitProgram, which does not come back; the run reports it as
        // inputEnded.
        ranOut = true;
        exitProgram(STATUS_INPUT_ENDED);
    }
    return script[nextKey++];
}

bool writeText(Stream stream, const char* text, size_t length) {
    std::string& to = stream == Stream::STANDARD_OUTPUT ? capturedOutput : capturedErrors;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') to += '\r';
        to += text[i];
    }
    // The limit counts the added CRs and applies to standard output alone. With room for 5 bytes,
    // "abc\n" fills it exactly and succeeds; a following "de" is cut off and returns false.
    if (stream == Stream::STANDARD_ERROR || to.size() <= outputRoom) return true;
    to.resize(outputRoom);
    return false;
}

#ifdef DGSETUP_TEXT_LINES
// Lines for a reader: the transcript keeps the console's CR LF, as for the
// rest; their Linux line end is the end-to-end tests' to see.
bool writeLines(Stream stream, const char* text, size_t length) { return writeText(stream, text, length); }
#endif

// Names shown as glyphs: the transcript keeps their bytes, as a file does.
bool writeGlyphs(Stream stream, const char* text, size_t length) {
    std::string& to = stream == Stream::STANDARD_OUTPUT ? capturedOutput : capturedErrors;
    to.append(text, length);
    if (stream == Stream::STANDARD_ERROR || to.size() <= outputRoom) return true;
    to.resize(outputRoom);
    return false;
}

void limitOutput(size_t bytes) { outputRoom = bytes; }

void exitProgram(int status) {
    endStatus = status;
    // The value 1 makes setjmp return nonzero, so the runner skips the program call and keeps the
    // status stored above.
    std::longjmp(programEnd, 1);
}

ScriptedRun runScripted(const std::vector<std::string>& arguments, const std::vector<KeystrokeWord>& keys) {
    return runScriptedProgram(runProgram, arguments, keys);
}

ScriptedRun runScriptedProgram(ProgramEntry program, const std::vector<std::string>& arguments,
                               const std::vector<KeystrokeWord>& keys) {
    script = keys;
    nextKey = 0;
    capturedOutput.clear();
    capturedErrors.clear();
    ranOut = false;
    std::vector<const char*> argv = {"DGSETUP"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    // The closing null is not counted: with one argument the vector holds three pointers and argc
    // is 2.
    argv.push_back(nullptr);
    // The program holds nothing that needs unwinding: plain data only.
    if (setjmp(programEnd) == 0) endStatus = program(static_cast<int>(argv.size() - 1), argv.data());
    // Lifted after the run rather than before it, or a limit set for this run would be lost.
    outputRoom = NO_LIMIT;
    return {endStatus, capturedOutput, capturedErrors, ranOut};
}

std::vector<KeystrokeWord> typed(const std::string& text) {
    std::vector<KeystrokeWord> keys;
    for (char c : text) keys.push_back(wordFor(c));
    return keys;
}

std::vector<KeystrokeWord> operator+(std::vector<KeystrokeWord> a, const std::vector<KeystrokeWord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
