// kobenc: packs firmware image files into KobEnc containers and unpacks them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "container_probe.h"
#include "file_cipher.h"
#include "file_io.h"
#include "kobenc.h"
#include "staged_output.h"

#ifndef KOBENC_VERSION
// Fallback for a build that does not pass the macro; 'kobenc --version' then prints "kobenc
// unknown".
#define KOBENC_VERSION "unknown"
#endif

namespace {

// These three values are the exit status that kGeneralUsage promises to scripts, so the numbers
// and that text have to change together.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// Kept apart from 1 so that a script can tell a mistyped command from a damaged container. Decrypt
// returns it too, when its two outputs name one file.
constexpr int kExitUsage = 2;

const char kGeneralUsage[] =
    "Usage: kobenc COMMAND ARGUMENTS...\n"
    "Packs firmware image files into KobEnc containers and unpacks them.\n"
    "\n"
    "Commands:\n"
    "  encrypt LABEL SOURCE CONTAINER\n"
    "      pack SOURCE into CONTAINER, headed by LABEL\n"
    "  decrypt CONTAINER HEADER_OUT DATA_OUT [--label-length L | --header-length H]\n"
    "      unpack CONTAINER into its header text and its data\n"
    "  info CONTAINER [--label-length L | --header-length H]\n"
    "      show the label, key, header length and data size\n"
    "  verify CONTAINER [--label-length L | --header-length H]\n"
    "      check that the data still matches the key in the header\n"
    "\n"
    "Run 'kobenc COMMAND --help' for the details of a command; 'kobenc --version'\n"
    "prints the version.\n"
    "\n"
    "Exit status: 0 success (verify: intact), 1 failure (verify: damaged),\n"
    "2 wrong command line.\n";

// With a label of 5 bytes, (5 + 8) / 3 rounds up to 5 and the header is 20 bytes long. Labels of 6
// and 7 bytes also give 20, so several label lengths stand for one header length.
const char kHeaderLengthHelp[] =
    "  --label-length L   the label is L bytes long (header length 4 x ceil((L + 8) / 3))\n"
    "  --header-length H  the encoded header is H bytes long (a multiple of 4, 12 or more)\n"
    "Without either, the header length is found: the shortest one whose header\n"
    "ends in a key that matches the data.\n";

// One row of the command table. ParseArguments checks the arguments against it and
// PrintCommandHelp prints from it, so the syntax a command accepts and the help it shows come from
// the same place.
struct CommandInfo {
    const char* name;
    const char* synopsis;
    const char* description;
    // The exact number of operands. ParseArguments enforces it, which is why the command functions
    // index line.operands without checking its size.
    std::size_t operandCount;
    // Decides both whether ParseArguments accepts the two length options and whether the help
    // describes them.
    bool takesHeaderLength;
    // Adds kOutputsHelp to the command's help. The rows for info and verify leave it out and so
    // get false.
    bool writes = false;
};

// The rows are filled by position, so a new field has to go at the same place in the struct and in
// each row. A new command also needs its own branch at the end of Run.
const CommandInfo kCommands[] = {
    {"encrypt", "kobenc encrypt [--] LABEL SOURCE CONTAINER",
     "Packs SOURCE into CONTAINER: the header holds LABEL and a key computed from\n"
     "the data and the label; the data follows, enciphered with that key. LABEL must\n"
     "not be empty. CONTAINER appears only when it is complete; an existing file of\n"
     "that name is replaced. SOURCE and CONTAINER may be the same file. Put '--'\n"
     "before a label that starts with '-'.\n",
     3, false, true},
    {"decrypt", "kobenc decrypt CONTAINER HEADER_OUT DATA_OUT [--label-length L | --header-length H]",
     "Unpacks CONTAINER: HEADER_OUT receives the header text (the label followed by\n"
     "the 8 key digits, no line end), DATA_OUT the deciphered data. The key is\n"
     "checked as the data is deciphered; a damaged container leaves no output. Both\n"
     "outputs appear only when complete; existing files of those names are replaced.\n"
     "Neither may be CONTAINER itself, under any name or link. '/dev/null' as\n"
     "HEADER_OUT throws the header text away.\n",
     3, true, true},
    {"info", "kobenc info CONTAINER [--label-length L | --header-length H]",
     "Shows the label, the key, the header length and the data size of CONTAINER,\n"
     "one 'name: value' line each, once its key is checked as verify does (exit\n"
     "status 1 when damaged). Control characters and bytes that are not UTF-8 in\n"
     "the label are shown as \\xNN, a backslash as \\\\.\n",
     1, true},
    {"verify", "kobenc verify CONTAINER [--label-length L | --header-length H]",
     "Recomputes the key from the deciphered data and the label and says whether\n"
     "CONTAINER is intact. Exit status 0 when intact, 1 when damaged or unreadable.\n",
     1, true},
};

// The match is exact: no abbreviations, and case counts. The pointer returned leads into kCommands
// and stays valid for the whole run; nullptr means there is no such command.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// What the commands that write share.
const char kOutputsHelp[] =
    "\n"
    "Outputs: a symbolic link is followed; the file it names is replaced and the\n"
    "link stays. A device or a FIFO (/dev/null, /dev/stdout on a terminal or a\n"
    "pipe) is written into as it is, never replaced; opening a FIFO waits for its\n"
    "reader. Only a regular file can be replaced atomically: what went into a\n"
    "device or a FIFO stays there when the command fails (decrypt checks the key\n"
    "before any data goes into one). /dev/stdout redirected to a file names that\n"
    "file, which is replaced like any other. A killed run leaves no file behind:\n"
    "on Linux the new file has no name until it is complete (an existing file is\n"
    "replaced through a hidden name that lives for an instant); where that is not\n"
    "available it is a hidden '.NAME.kobenc-XXXXXX' beside the output, removed on\n"
    "SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, but not on SIGKILL.\n";

// The parts are separate strings joined here: kOutputsHelp brings its own leading blank line,
// while the one before the options is printed here.
void PrintCommandHelp(const CommandInfo& command, std::FILE* stream) {
    std::fprintf(stream, "Usage: %s\n%s", command.synopsis, command.description);
    if (command.writes) std::fputs(kOutputsHelp, stream);
    if (command.takesHeaderLength) std::fprintf(stream, "\nOptions:\n%s", kHeaderLengthHelp);
}

// Prints the mistake and then the usage: the command's synopsis when the command is known, the
// general text when command is null. The problem goes out as it is, so a caller that puts an
// argument into it passes that through Printable first.
int UsageError(const CommandInfo* command, const std::string& problem) {
    std::fprintf(stderr, "kobenc: %s\n", problem.c_str());
    if (command != nullptr) {
        std::fprintf(stderr, "Usage: %s\nTry 'kobenc %s --help' for more information.\n", command->synopsis,
                     command->name);
    } else {
        std::fputs(kGeneralUsage, stderr);
    }
    return kExitUsage;
}

// Length of the UTF-8 sequence at text[at] when it is well formed and stands
// for a character of U+00A0 or above, else 0. The C1 controls below U+00A0
// act as escape sequences on some terminals.
std::size_t PrintableSequenceLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t character = 0;
    // The ranges leave out lead bytes that cannot begin a well-formed sequence: 0x80 to 0xBF are
    // continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would
    // pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read. The
    // subtraction cannot wrap, because the caller keeps at below text.size().
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        character = character << 6 | (next & 0x3Fu);
    }
    // Indexed by sequence length: the smallest character accepted for 2, 3 and 4 bytes. The last
    // two refuse overlong forms, such as E0 80 80 for U+0000. The first is 0xA0 rather than 0x80
    // to shut out the C1 controls: C2 85 decodes to 0x85 and is refused. Surrogates and values
    // above U+10FFFF fail in the next line.
    constexpr std::uint32_t kShortest[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (character < kShortest[length] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 0;
    return length;
}

// Labels come from files and may hold any byte; they, and file names, are
// shown so that nothing in them reaches the terminal as a control sequence.
// emit receives the shown text in pieces.
template <typename Emit>
void EmitPrintable(const std::string& text, Emit emit) {
    std::string shown;
    // Hands over what has gathered and empties the buffer for reuse. It runs only between whole
    // characters or escapes, so no piece ends in the middle of one.
    const auto flush = [&] {
        emit(shown);
        shown.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        // A label may be hundreds of MB long: it is shown a piece at a time.
        if (shown.size() >= 64 * 1024) flush();
        const auto c = static_cast<unsigned char>(text[at]);
        // A backslash is doubled so that the shown text stays unambiguous: a label holding the
        // four characters \x1b appears as \\x1b, while the single byte 0x1B appears as \x1b.
        if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else if (const std::size_t length = PrintableSequenceLength(text, at); length != 0) {
            shown.append(text, at, length);
            // The whole sequence is consumed here, and continue skips the ++at below, which would
            // otherwise step over one byte too many.
            at += length;
            continue;
        } else {
            // Room for the backslash, the x, two hex digits and the terminating zero. c is
            // unsigned, so %02x gives exactly two digits. Only one byte is escaped at a time; the
            // rest of a malformed sequence is looked at afresh in the next rounds.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
        ++at;
    }
    flush();
}

// Builds the whole shown text in memory, up to four times the length of the input, so it suits
// file names, arguments and shortened labels. A label of unknown length goes through
// PrintPrintable instead.
std::string Printable(const std::string& text) {
    std::string shown;
    EmitPrintable(text, [&](const std::string& piece) { shown += piece; });
    return shown;
}

// Writes each piece as it comes, so even a huge label needs only a small buffer beside it. fwrite
// takes the length from the piece and not from a terminating zero.
void PrintPrintable(std::FILE* stream, const std::string& text) {
    EmitPrintable(text, [&](const std::string& piece) { std::fwrite(piece.data(), 1, piece.size(), stream); });
}

std::string Quoted(const std::string& text) { return "'" + Printable(text) + "'"; }

// The phrases are fragments set after a colon by LibraryFailure and Encrypt. The one for
// KOBENC_LABEL_REFUSED reads on from "label ... refused:", so it makes sense only in that message.
const char* MeaningOf(std::int32_t code) {
    switch (code) {
    case KOBENC_INPUT_OPEN_FAILED:
        return "input file cannot be opened";
    case KOBENC_INPUT_READ_FAILED:
        return "input file cannot be read, or is too large";
    case KOBENC_ENCRYPT_FAILED:
        return "data cannot be enciphered";
    case KOBENC_DECRYPT_FAILED:
        return "data cannot be deciphered";
    case KOBENC_OUTPUT_CREATE_FAILED:
        return "output file cannot be created";
    case KOBENC_OUTPUT_WRITE_FAILED:
        return "output file cannot be written";
    case KOBENC_LABEL_REFUSED:
        return "its checksum is 0";
    case KOBENC_HEADER_ENCODE_FAILED:
        return "header cannot be encoded";
    case KOBENC_HEADER_DECODE_FAILED:
        return "header cannot be decoded";
    case KOBENC_GUARD_MISMATCH:
        return "guard mismatch";
    default:
        return "unknown result";
    }
}

// For failures that the library reports as a code; FileFailure is the counterpart for those with a
// reason in words. Both return kExitFailure, so a command can report and leave in one statement.
int LibraryFailure(const char* action, const std::string& path, std::int32_t code) {
    std::fprintf(stderr, "kobenc: %s %s: %s (KobEnc code %d)\n", action, Quoted(path).c_str(), MeaningOf(code),
                 static_cast<int>(code));
    return kExitFailure;
}

int FileFailure(const char* action, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "kobenc: %s %s: %s\n", action, Quoted(path).c_str(), reason.c_str());
    return kExitFailure;
}

// Reads a decimal count with nothing around it.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
    // Twelve digits give at most 999999999999, so the sum below cannot overflow 64 bits. Leading
    // zeros are accepted but count towards the twelve.
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        // Signs, spaces and letters are all refused here, so "-5", "+5" and "0x10" are not counts.
        if (c < '0' || c > '9') return std::nullopt;
        // For "42" the value goes from 0 to 4 and then to 4 * 10 + 2 = 42.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// What ParseArguments fills in. The operands are complete and not empty only when it reported no
// problem and help is false.
struct CommandLine {
    std::vector<std::string> operands;
    // Holds the header length even when the user gave a label length, which is converted on
    // reading. Empty means that ScanContainer has to search for it.
    std::optional<std::uint32_t> headerLength;
    bool help = false;
};

// Reads the arguments after the command name. Options may stand anywhere
// before a "--"; on a mistake returns the problem to report.
std::optional<std::string> ParseArguments(const CommandInfo& command, int argc, char** argv, CommandLine& line) {
    bool labelLengthGiven = false;
    bool headerLengthGiven = false;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" and an empty argument count as operands, not options; the empty one is
        // refused at the end. After "--" everything is an operand, which lets a label start with
        // '-'.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Both "--header-length=20" and "--header-length 20" are understood. Splitting at the
        // first '=' leaves name as the bare option for the comparison below.
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const bool isLabelLength = name == "--label-length";
        const bool isHeaderLength = name == "--header-length";
        // For a command without length options every option that gets this far is unknown, even a
        // correctly spelled one. Past this line name is one of two fixed spellings, so the message
        // about a missing value can show it without Printable.
        if (!command.takesHeaderLength || (!isLabelLength && !isHeaderLength))
            return "unknown option '" + Printable(argument) + "'";
        if (!value) {
            if (i + 1 >= argc) return "option '" + name + "' needs a value";
            // Takes the next argument whatever it looks like and moves i past it, so that it is
            // not read again as an operand. If it is another option, ParseCount refuses it.
            value = argv[++i];
        }
        const std::optional<std::uint64_t> count = ParseCount(*value);
        std::uint64_t headerLength = 0;
        if (isLabelLength) {
            if (!count || *count == 0)
                return "label length '" + Printable(*value) + "' is not a whole number of 1 or more";
            // The label length is turned into a header length at once, so that later code deals
            // with one kind of length. One byte of label gives (1 + 8) / 3 = 3 groups, thus 12
            // bytes.
            headerLength = KOBENC_HEADER_LENGTH(*count);
            labelLengthGiven = true;
        } else {
            // 12 is the length for the shortest label, one byte plus the 8 key digits, and encoded
            // headers grow in steps of 4.
            if (!count || *count < 12 || *count % 4 != 0)
                return "header length '" + Printable(*value) + "' is not a multiple of 4 of 12 or more";
            headerLength = *count;
            headerLengthGiven = true;
        }
        // Checked while the value is still 64 bits wide, so that the cast below cannot cut it down
        // to a small length that looks valid. When an option is repeated, the last value stands.
        if (headerLength > kMaxHeaderLength) return "'" + Printable(argument) + "' is longer than any header";
        line.headerLength = static_cast<std::uint32_t>(headerLength);
    }
    // Giving both is refused even when they agree, and also when --help is present.
    if (labelLengthGiven && headerLengthGiven) return "give --label-length or --header-length, not both";
    // Help is settled before the operands are counted, so 'kobenc decrypt --help' works without
    // any. A mistaken option found by the loop is still reported first.
    if (line.help) return std::nullopt;
    if (line.operands.size() != command.operandCount) {
        return line.operands.size() < command.operandCount ? "missing operand" : "too many operands";
    }
    for (const std::string& operand : line.operands) {
        if (operand.empty()) return "an empty argument is neither a label nor a file name";
    }
    return std::nullopt;
}

// A given header length that the container cannot hold is refused before
// anything is read or created.
bool HeaderFits(const std::string& path, const ContainerFile& file, std::optional<std::uint32_t> headerLength) {
    // A header as long as the whole file passes: it leaves a data part of zero bytes. Callers need
    // this check before ReadHeader, since ScanContainer requires that a given length does not
    // exceed the file.
    if (!headerLength || *headerLength <= file.Size()) return true;
    std::fprintf(stderr, "kobenc: %s is shorter (%llu bytes) than a header of %u bytes\n", Quoted(path).c_str(),
                 static_cast<unsigned long long>(file.Size()), static_cast<unsigned>(*headerLength));
    return false;
}

// The reading of a container's header, with the header length given or
// found, the data going to writer when there is one; on failure the message
// is printed and the result is empty.
std::optional<HeaderReading> ReadHeader(const std::string& path, const ContainerFile& file,
                                        std::optional<std::uint32_t> headerLength, DecipheringWriter* writer = nullptr,
                                        const std::string& dataPath = {}) {
    // Failures are looked at before the verdict, because a scan that stopped early has no
    // meaningful one. A Damaged verdict is not a failure here: it is returned, and the caller has
    // to check for Intact itself.
    ScanResult scan = ScanContainer(file, headerLength, writer);
    if (scan.readFailed) {
        FileFailure("cannot read", path, scan.reason);
        return std::nullopt;
    }
    if (scan.sinkFailed) {
        // The only use of writer and dataPath besides the scan: a caller that passes a writer
        // passes the path of its output as well, so that the message can name it.
        FileFailure("cannot write", dataPath, std::strerror(writer->Error()));
        return std::nullopt;
    }
    // Moved, not copied: the label may be most of the memory the command uses.
    if (scan.header.verdict != HeaderReading::Verdict::NoKey) return std::move(scan.header);
    const std::string shown = Quoted(path);
    // This comes before the general messages because the file did show a label and a key; its size
    // is the more exact reason.
    if (scan.tooMuchData) {
        std::fprintf(stderr, "kobenc: %s: %s\n", shown.c_str(), kTooMuchData);
        return std::nullopt;
    }
    if (headerLength) {
        std::fprintf(stderr,
                     "kobenc: %s: its first %u bytes hold no label and key: damaged, not a "
                     "KobEnc container, or not its header length\n",
                     shown.c_str(), static_cast<unsigned>(*headerLength));
    } else {
        std::fprintf(stderr,
                     "kobenc: %s: no header length gives a label and key: damaged, or not a KobEnc "
                     "container\n",
                     shown.c_str());
    }
    return std::nullopt;
}

void PrintDamage(std::FILE* stream, const std::string& path, const HeaderReading& reading) {
    // The header of a damaged container may be a guess that runs far into
    // the data; its label is shown only in part then.
    std::string label = Quoted(reading.label);
    // The scan keeps at most kShownLabelBytes of a damaged header's label. For one of 300 bytes
    // the first 256 are quoted and "... (300 bytes)" follows, so the reader sees that it was cut.
    if (reading.label.size() < reading.labelLength) label += "... (" + std::to_string(reading.labelLength) + " bytes)";
    // The key of the data is padded to 8 digits to line up with keyText, which holds the digits as
    // they stand in the header. keyText needs no escaping, as a header without 8 hex digits gets
    // the verdict NoKey.
    std::fprintf(stream,
                 "%s: damaged: the data does not match the key in its header (label %s, "
                 "header length %u, key in the header %s, key of the data %08x)\n",
                 Quoted(path).c_str(), label.c_str(), static_cast<unsigned>(reading.headerLength),
                 reading.keyText.c_str(), static_cast<unsigned>(reading.dataKey));
}

// Checks that the source can be packed, so that its problems are reported
// with the platform's reason and nothing is created for them.
bool CheckSource(const std::string& path) {
    struct stat status {};
    std::string reason;
    const int fd = OpenRegularFile(path, status, reason);
    if (fd < 0) {
        FileFailure("cannot read", path, reason);
        return false;
    }
    // Opened only to learn whether it can be. The library opens the source again by its path, so
    // Encrypt still handles the library's own codes for a source that cannot be opened or read.
    close(fd);
    // A file of exactly 0xFFFFFFFF bytes, one less than 4 GiB, is still accepted.
    if (static_cast<std::uint64_t>(status.st_size) > kMaxDataSize) {
        FileFailure("cannot read", path, "file too large (a container holds less than 4 GiB of data)");
        return false;
    }
    return true;
}

// Checks the source, lets the library write into a staged output, and commits that only when the
// code is KOBENC_OK. Since the container takes its place at the commit, after the source has been
// read, both may be the same file.
int Encrypt(const CommandLine& line) {
    const std::string& label = line.operands[0];
    const std::string& source = line.operands[1];
    const std::string& container = line.operands[2];
    if (!CheckSource(source)) return kExitFailure;

    StagedOutput output(container);
    std::string reason;
    if (!output.Create(reason)) return FileFailure("cannot create", container, reason);
    // The library's own encryption, writing into the staged file or the
    // device: what MyEncryptFile writes, without a path to open.
    const int descriptor = dup(output.Descriptor());
    if (descriptor < 0) return FileFailure("cannot create", container, std::strerror(errno));
    std::int32_t code = 0;
    int writeError = 0;
    {
        // The block ends the lives of file and cipher before anything is committed. The error has
        // to be fetched inside it, as file no longer exists afterwards.
        kobenc::CSharedFile file;
        file.Adopt(descriptor);
        kobenc::CFileCipher cipher;
        code = cipher.EncryptFileInto(label.c_str(), source.c_str(), file);
        writeError = file.LastError();
    }
    switch (code) {
    case KOBENC_OK:
        break;
    case KOBENC_INPUT_OPEN_FAILED:
    case KOBENC_INPUT_READ_FAILED:
        LibraryFailure("cannot read", source, code);
        break;
    case KOBENC_OUTPUT_CREATE_FAILED:
        LibraryFailure("cannot create", container, code);
        break;
    case KOBENC_OUTPUT_WRITE_FAILED:
        // The system's reason, a full disk or device above all, where the
        // write that failed gave one.
        if (writeError != 0)
            std::fprintf(stderr, "kobenc: cannot write %s: %s (KobEnc code %d)\n", Quoted(container).c_str(),
                         std::strerror(writeError), static_cast<int>(code));
        else
            LibraryFailure("cannot write", container, code);
        break;
    case KOBENC_LABEL_REFUSED:
        // Worded apart from the other failures because the remedy lies with the user: the source
        // and the container are fine, and another label may work.
        std::fprintf(stderr, "kobenc: label %s refused: %s (KobEnc code %d); choose another label\n",
                     Quoted(label).c_str(), MeaningOf(code), static_cast<int>(code));
        break;
    default:
        LibraryFailure("cannot pack", source, code);
        break;
    }
    if (code != KOBENC_OK) {
        // These can come once the header or part of the data is written.
        const bool afterWriting =
            code == KOBENC_OUTPUT_WRITE_FAILED || code == KOBENC_INPUT_READ_FAILED || code == KOBENC_ENCRYPT_FAILED;
        if (output.InPlace() && afterWriting)
            std::fprintf(stderr, "kobenc: part of the container may have gone into %s, which cannot be taken back\n",
                         Quoted(container).c_str());
        return kExitFailure;
    }
    // Reached only with a complete container. Each earlier return leaves output uncommitted.
    if (!output.Commit(reason)) return FileFailure("cannot create", container, reason);
    return kExitOk;
}

// A device or a FIFO, its links followed: written into, never replaced.
bool IsDeviceOrFifo(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to /dev/null counts as the device. A path that does not exist,
    // or cannot be examined, gives false and is treated as an ordinary file to be created.
    return stat(path.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode));
}

bool WriteAll(int fd, const std::string& bytes, std::string& reason) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything was written is no error; the same bytes are tried
        // again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            reason = std::strerror(errno);
            return false;
        }
        // write may take fewer bytes than offered, above all on a pipe, so the loop goes on from
        // where it stopped. An empty text returns true without a call.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Runs every check that needs no output first, then creates both outputs, reads and checks the
// container, and commits last. The order matters: a refusal before the outputs are created cannot
// disturb existing files.
int Decrypt(const CommandInfo& command, const CommandLine& line) {
    const std::string& container = line.operands[0];
    const std::string& headerPath = line.operands[1];
    const std::string& dataPath = line.operands[2];
    // The data would silently replace the header text: one file, existing or
    // not yet, under two names, two links or two mounts of one folder. A
    // device (/dev/null for both) replaces nothing.
    if ((headerPath == dataPath || kobenc::CSharedFile::NameOneFile(headerPath.c_str(), dataPath.c_str())) &&
        !IsDeviceOrFifo(dataPath))
        return UsageError(&command, "HEADER_OUT and DATA_OUT must be different files");

    ContainerFile file;
    std::string reason;
    if (!file.Open(container, reason)) return FileFailure("cannot read", container, reason);
    // An output renamed over the container, or over another name of it,
    // would destroy it.
    for (const std::string* output : {&headerPath, &dataPath}) {
        // Compares the files and not the spelling of the paths, so a hard link or symbolic link to
        // the container is caught as well.
        if (file.IsSameFileAs(*output)) {
            std::fprintf(stderr, "kobenc: %s is the container %s itself; nothing written\n", Quoted(*output).c_str(),
                         Quoted(container).c_str());
            return kExitFailure;
        }
    }
    if (!HeaderFits(container, file, line.headerLength)) return kExitFailure;

    StagedOutput header(headerPath);
    StagedOutput data(dataPath);
    if (!header.Create(reason)) return FileFailure("cannot create", headerPath, reason);
    if (!data.Create(reason)) return FileFailure("cannot create", dataPath, reason);
    // A staged data file receives the data as the key is checked, in the same
    // reading of the container; a damaged container's data never reaches
    // DATA_OUT. Into a device or FIFO nothing can be taken back, so the key
    // is checked first and the data read a second time.
    DecipheringWriter writer(data.Descriptor());
    // With a staged output, one call checks the key and fills the data file. With a device or FIFO
    // the writer is withheld, so this call only checks.
    std::optional<HeaderReading> reading =
        ReadHeader(container, file, line.headerLength, data.InPlace() ? nullptr : &writer, dataPath);
    if (reading && reading->verdict == HeaderReading::Verdict::Intact && data.InPlace()) {
        const std::uint32_t found = reading->headerLength;
        // Frees the first label before the second reading builds its own, so that two copies of a
        // possibly huge label never exist together. The length found is kept, which spares the
        // second reading the search.
        reading.reset();
        reading = ReadHeader(container, file, found, &writer, dataPath);
    }
    if (!reading) return kExitFailure;
    // Covers both readings. If the container changed between them, the second verdict decides
    // whether the outputs are committed.
    if (reading->verdict != HeaderReading::Verdict::Intact) {
        std::fputs("kobenc: ", stderr);
        PrintDamage(stderr, container, *reading);
        std::fputs(data.InPlace() ? "kobenc: header not written\n" : "kobenc: nothing written\n", stderr);
        return kExitFailure;
    }
    // The header text is the label and the key digits, written without
    // joining them: the label may be most of the memory the command uses.
    if (!WriteAll(header.Descriptor(), reading->label, reason) ||
        !WriteAll(header.Descriptor(), reading->keyText, reason))
        return FileFailure("cannot write", headerPath, reason);
    if (!header.Commit(reason)) return FileFailure("cannot write", headerPath, reason);
    if (!data.Commit(reason)) return FileFailure("cannot write", dataPath, reason);
    return kExitOk;
}

// The one opening of a container for info and verify: opened, the given
// header length checked against its size, the header read and its key
// checked. Empty, with the message printed, when one of these fails.
std::optional<HeaderReading> ReadContainer(const CommandLine& line) {
    const std::string& container = line.operands[0];
    ContainerFile file;
    std::string reason;
    if (!file.Open(container, reason)) {
        FileFailure("cannot read", container, reason);
        return std::nullopt;
    }
    if (!HeaderFits(container, file, line.headerLength)) return std::nullopt;
    // No writer is passed, so the data is only checked. The result owns its strings and outlives
    // file, which goes away on return.
    return ReadHeader(container, file, line.headerLength);
}

int Info(const CommandLine& line) {
    const std::string& container = line.operands[0];
    const std::optional<HeaderReading> reading = ReadContainer(line);
    if (!reading) return kExitFailure;
    if (reading->verdict != HeaderReading::Verdict::Intact) {
        // info answers on stdout, so its damage report goes to stderr and a script reading the
        // 'name: value' lines gets none of it.
        std::fputs("kobenc: ", stderr);
        PrintDamage(stderr, container, *reading);
        return kExitFailure;
    }
    std::fputs("label: ", stdout);
    // Escaping turns a line break in the label into \x0a, which keeps the label on its single line
    // and stops it from imitating the lines that follow.
    PrintPrintable(stdout, reading->label);
    std::printf("\nkey: %s\nheader length: %u\ndata size: %llu\n", reading->keyText.c_str(),
                static_cast<unsigned>(reading->headerLength), static_cast<unsigned long long>(reading->dataSize));
    return kExitOk;
}

int Verify(const CommandLine& line) {
    const std::string& container = line.operands[0];
    const std::optional<HeaderReading> reading = ReadContainer(line);
    if (!reading) return kExitFailure;
    if (reading->verdict != HeaderReading::Verdict::Intact) {
        // Here damage is the answer asked for and not an error of the command, so it goes to
        // stdout without the "kobenc: " prefix; the exit status still says 1.
        PrintDamage(stdout, container, *reading);
        return kExitFailure;
    }
    // The quotes round the label are written by hand, because Quoted would build the whole escaped
    // label in memory first.
    std::printf("%s: intact (label '", Quoted(container).c_str());
    PrintPrintable(stdout, reading->label);
    std::printf("', key %s, header length %u, data size %llu)\n", reading->keyText.c_str(),
                static_cast<unsigned>(reading->headerLength), static_cast<unsigned long long>(reading->dataSize));
    return kExitOk;
}

int Run(int argc, char** argv) {
    if (argc < 2) return UsageError(nullptr, "missing command");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        // 'kobenc help decrypt' shows that command's help. An unknown topic falls back to the
        // general usage and still exits with 0.
        const CommandInfo* topic = argc > 2 ? FindCommand(argv[2]) : nullptr;
        if (topic != nullptr)
            PrintCommandHelp(*topic, stdout);
        else
            std::fputs(kGeneralUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("kobenc %s\n", KOBENC_VERSION);
        return kExitOk;
    }
    const CommandInfo* command = FindCommand(first);
    if (command == nullptr) return UsageError(nullptr, "unknown command '" + Printable(first) + "'");

    CommandLine line;
    // Skips the program and the command name; argc is at least 2 here, so the count cannot become
    // negative.
    if (const std::optional<std::string> problem = ParseArguments(*command, argc - 2, argv + 2, line))
        return UsageError(command, *problem);
    if (line.help) {
        PrintCommandHelp(*command, stdout);
        return kExitOk;
    }
    if (std::strcmp(command->name, "encrypt") == 0) return Encrypt(line);
    if (std::strcmp(command->name, "decrypt") == 0) return Decrypt(*command, line);
    if (std::strcmp(command->name, "info") == 0) return Info(line);
    // verify has no test of its own: whatever command is left runs as verify, so a new row in
    // kCommands without a branch above would do the same.
    return Verify(line);
}

}  // namespace

int main(int argc, char** argv) {
    int status = Run(argc, argv);
    // A report that did not reach its reader is a failure.
    if (std::fflush(stdout) != 0 && status == kExitOk) {
        std::fprintf(stderr, "kobenc: cannot write the output: %s\n", std::strerror(errno));
        status = kExitFailure;
    }
    return status;
}
