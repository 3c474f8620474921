/*
 * Parses the gang's command line, then carries a list of Board records through set-up, start, a
 * polling wait and the summary table. Bad arguments, an unusable log folder and serial counters
 * that cannot be locked or read are refused before the first child starts, so those returns leave
 * no process running. A Board finds its counter again by the key it keeps, and the counter locks
 * are held from the numbering until the new values are written. The children run side by side
 * while the gang only polls them.
 */
#include "app/GangCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/PrintBanner.h"
#include "app/SerialNumber.h"
#include "base/Console.h"
#include "base/Text.h"
#include "platform/ChildProcess.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Pause.h"
#include "platform/StopSignals.h"

namespace {

// Status for a command line, board list or log folder that is refused; 1 is for a gang that got
// further and failed.
constexpr int kUsageStatus = 255;

struct Board {
    std::string fcd;
    std::string log;
    std::string report;
    std::string cable;
    bool serial = false;
    uint64_t serialValue = 0;
    // Key into the map of counters, which may be the path another board's FCD file uses for the
    // same counter.
    std::string counter;
    ChildProcess child;
    std::chrono::steady_clock::time_point started;
    double seconds = 0;
    int status = -1;
    bool done = false;
};

void Usage() {
    PrintMessage(
        "Usage: bsrflash-gang command [options] -c board1.fcd -c board2.fcd ...\n"
        "       bsrflash-gang command [options] --list boards.txt\n"
        "  command and options as for bsrflash (-v -d -f -s -l); every -c names one board\n"
        "  --list FILE   one FCD file per line (blank lines and lines starting with # skipped)\n"
        "  --logs DIR    folder of the per-board logs and run records (default: .)\n",
        0);
}

// Turns an FCD path into a piece of a file name: the folder and the last extension go, and
// anything but letters, digits, '-' and '_' becomes '_'. So "jobs/unit 7.fcd" gives "unit_7". A
// dot in first place does not start an extension (".fcd" gives "_fcd"), and a path ending in a
// slash gives "board".
std::string Stem(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string safe;
    for (const char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return safe.empty() ? "board" : safe;
}

// Builds the table's cable text from the [Cable] section; nothing is opened with it. Driver=remote
// with Host=lab and Port=7000 reads "remote lab:7000", and a driver with no details to show stands
// alone.
std::string CableOf(const std::string& fcd) {
    auto get = [&fcd](const char* key) { return StripComment(IniGetString("Cable", key, "", 256, fcd)); };
    std::string driver = get("Driver");
    if (driver.empty()) return "parport 0x378";
    std::string where;
    if (EqualNoCase(driver, "remote") || EqualNoCase(driver, "xvc")) {
        const std::string host = get("Host");
        const std::string port = get("Port");
        where = (host.empty() ? "127.0.0.1" : host) + (port.empty() ? "" : ":" + port);
    } else if (EqualNoCase(driver, "parport")) {
        where = get("Address");
    } else if (EqualNoCase(driver, "ppdev")) {
        where = get("Device");
    } else {
        for (const char* key : {"Serial", "Description", "Interface", "Chip"}) {
            const std::string value = get(key);
            if (!value.empty()) where += (where.empty() ? "" : " ") + std::string(key) + "=" + value;
        }
    }
    return where.empty() ? driver : driver + " " + where;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Text already at or over the width comes back uncut, so the table measures its widest entries
// first.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

int RunGang(int argc, const char* const argv[]) {
    if (argc >= 2 && (EqualNoCase(argv[1], "--help") || EqualNoCase(argv[1], "-h"))) {
        Usage();
        return 0;
    }
    if (argc >= 2 && EqualNoCase(argv[1], "--version")) {
        PrintMessage(std::string("bsrflash-gang ") + kVersionText + "\n", 0);
        return 0;
    }
    if (argc < 2) {
        Usage();
        return kUsageStatus;
    }
    const std::string command = argv[1];
    std::vector<std::string> passed;  // options every board gets
    std::vector<std::string> fcds;
    std::string logs = ".";
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const bool flag = EqualNoCase(option, "-v") || EqualNoCase(option, "-d");
        if (flag) {
            passed.push_back(option);
            continue;
        }
        if (i + 1 >= argc) {
            PrintMessage("Missing value of option " + option + " !\n", 0);
            Usage();
            return kUsageStatus;
        }
        const std::string value = argv[++i];
        if (EqualNoCase(option, "-c")) {
            fcds.push_back(value);
        } else if (EqualNoCase(option, "--list")) {
            std::ifstream list(value);
            if (!list || KindOfPath(value) != PathKind::Regular) {
                PrintMessage("Cannot read the board list " + value + " !\n", 0);
                return kUsageStatus;
            }
            std::string line;
            while (std::getline(list, line) && fcds.size() < 1024) {
                const std::string entry = Trim(line);
                if (!entry.empty() && entry[0] != '#') fcds.push_back(entry);
            }
        } else if (EqualNoCase(option, "--logs")) {
            logs = value;
        } else if (EqualNoCase(option, "-f") || EqualNoCase(option, "-s") || EqualNoCase(option, "-l")) {
            passed.push_back(option);
            passed.push_back(value);
        } else {
            PrintMessage("Unknown option " + option + " !\n", 0);
            Usage();
            return kUsageStatus;
        }
    }
    if (fcds.empty()) {
        PrintMessage("No board: name each board's FCD file with -c or --list !\n", 0);
        Usage();
        return kUsageStatus;
    }
    // "logs/" names the folder "logs" (Windows does not look up a folder's name with a slash
    // after it); a root such as "/" or "C:\" stays whole.
    while (logs.size() > 1 && (logs.back() == '/' || logs.back() == '\\') &&
           !(logs.size() == 3 && logs[1] == ':'))
        logs.pop_back();
    if (KindOfPath(logs) != PathKind::Directory) {
        PrintMessage("The log folder " + logs + " is not a folder !\n", 0);
        return kUsageStatus;
    }
    const std::string folder = ProgramFolder();
#if defined(_WIN32)
    const std::string tool = (folder.empty() ? std::string(".") : folder) + "\\bsrflash.exe";
#else
    const std::string tool = (folder.empty() ? std::string(".") : folder) + "/bsrflash";
#endif

    // Installed before the first child starts, so that a stop request during start-up is noted and
    // passed on in the wait loop.
    InstallStopSignals();
    std::vector<std::unique_ptr<Board>> boards;
    for (size_t n = 0; n < fcds.size(); ++n) {
        auto board = std::make_unique<Board>();
        board->fcd = fcds[n];
        // The board's number keeps the names apart when stems agree: a/x.fcd and b/x.fcd become
        // gang-1-x and gang-2-x.
        const std::string name = "gang-" + std::to_string(n + 1) + "-" + Stem(fcds[n]);
        board->log = logs + "/" + name + ".log";
        board->report = logs + "/" + name + ".json";
        board->cable = CableOf(fcds[n]);
        boards.push_back(std::move(board));
    }

    // Serial numbers: each counter is locked for the whole gang and hands out its next numbers
    // in board order.
    const char letter = static_cast<char>(command.empty() ? 0 : (command[0] | 0x20));
    const bool writes = letter == 'w' || letter == 'a';
    struct Counter {
        LockedFile lock;
        uint64_t next = 0;
        uint64_t step = 1;
        // Tells a counter with at least one successful board from one with none, whose file must
        // stay as it is.
        bool used = false;
        uint64_t highest = 0;
    };
    std::map<std::string, Counter> counters;
    if (writes) {
        for (auto& board : boards) {
            SerialSettings settings;
            if (ReadSerialSettings(board->fcd, settings) != 0) {
                PrintMessage("Board " + board->fcd + ": bad [Serial] section !\n", 0);
                return 1;
            }
            if (!settings.present) continue;
            // One counter named by other paths ("./n.txt", a folder link) is the one whose lock
            // this gang holds already; a second lock on it would wait for the gang itself.
            std::string key = settings.counterPath;
            for (const auto& [path, held] : counters)
                if (held.lock.IsAt(settings.counterPath + ".lock")) key = path;
            // A known key returns the existing entry, so a counter is locked and read once, and
            // the step of the first board that names it holds for every board sharing it.
            auto [it, fresh] = counters.try_emplace(key);
            Counter& counter = it->second;
            if (fresh) {
                if (LockSerialCounter(settings.counterPath, counter.lock) != 0) return 1;
                if (ReadSerialCounter(settings.counterPath, counter.next) != 0) return 1;
                counter.step = settings.step;
            }
            // Checked before the addition, which would otherwise wrap to a small number and hand
            // out old serials. The check also keeps highest + step in range when the counter is
            // written at the end.
            if (counter.next > UINT64_MAX - counter.step) {
                PrintMessage("Board " + board->fcd + ": the serial counter " + key + " cannot move past " +
                                 std::to_string(counter.next) + " !\n",
                             0);
                return 1;
            }
            board->serial = true;
            // With next at 100 and a step of 5, three boards sharing the counter get 100, 105 and
            // 110.
            board->serialValue = counter.next;
            board->counter = key;
            counter.next += counter.step;
        }
    }

    PrintMessage("bsrflash-gang: " + command + " on " + std::to_string(boards.size()) + " boards\n", 0);
    ConsoleFlush();
    int started = 0;
    for (auto& board : boards) {
        std::vector<std::string> args{command};
        // The gang's own --list and --logs stay out of the child's arguments; the child gets a
        // single -c, and --serial only when a number was drawn for it.
        args.insert(args.end(), passed.begin(), passed.end());
        args.push_back("-c");
        args.push_back(board->fcd);
        args.push_back("--report");
        args.push_back(board->report);
        if (board->serial) {
            args.push_back("--serial");
            args.push_back(std::to_string(board->serialValue));
        }
        std::string error;
        board->started = std::chrono::steady_clock::now();
        // A board that cannot start does not hold up the others: it is marked done, left out of
        // the count to wait for, and shows 0.0 s in the table.
        if (!board->child.Start(tool, args, board->log, error)) {
            board->done = true;
            board->status = 127;
            PrintMessage("Board " + board->fcd + ": cannot start bsrflash (" + error + ") !\n", 0);
            continue;
        }
        ++started;
    }

    // Wait for every board; a stop request goes to each running board once.
    bool stopSent = false;
    size_t remaining = static_cast<size_t>(started);
    while (remaining > 0) {
        if (StopRequested() && !stopSent) {
            for (auto& board : boards) board->child.Interrupt();
            stopSent = true;
        }
        bool any = false;
        for (auto& board : boards) {
            int status = 0;
            // Ended gives the exit status through its argument; a board already done is skipped,
            // so remaining falls once per board.
            if (board->done || !board->child.Ended(status)) continue;
            board->done = true;
            board->status = status;
            board->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - board->started).count();
            --remaining;
            any = true;
            const char* result = status == 0 ? "OK" : (status == 130 ? "STOPPED" : "FAILED");
            PrintMessage("Board " + board->fcd + ": " + result + (status != 0 ? " (exit " + std::to_string(status) + ")" : "") +
                             " after " + Seconds(board->seconds) + ", log " + board->log + "\n",
                         0);
            ConsoleFlush();
            if (status == 0 && board->serial) {
                Counter& counter = counters[board->counter];
                if (!counter.used || board->serialValue > counter.highest) counter.highest = board->serialValue;
                counter.used = true;
            }
        }
        // Sleeps only when a whole pass found no board ended, which keeps the loop from spinning.
        if (!any) SleepMs(20);
    }

    // Counters move past the highest number a board now holds.
    bool counterFailed = false;
    // If 100 and 110 succeeded and 105 failed, with a step of 5, the file gets 115: 105 is skipped
    // for good, since going back to it would hand out 110 again. The map that owns the locks is
    // still alive here, so the write happens under them.
    for (auto& [path, counter] : counters)
        if (counter.used && WriteSerialCounter(path, counter.highest + counter.step) != 0) counterFailed = true;

    size_t widthFcd = 3, widthCable = 5;
    for (auto& board : boards) {
        widthFcd = std::max(widthFcd, board->fcd.size());
        widthCable = std::max(widthCable, board->cable.size());
    }
    std::string table = "\n" + Pad("Board", 6) + Pad("FCD", widthFcd + 2) + Pad("Cable", widthCable + 2) +
                        Pad("Result", 9) + Pad("Time", 10) + "Serial\n";
    int failed = 0;
    for (size_t n = 0; n < boards.size(); ++n) {
        const Board& board = *boards[n];
        const char* result = board.status == 0 ? "OK" : (board.status == 130 ? "STOPPED" : "FAILED");
        if (board.status != 0) ++failed;
        table += Pad(std::to_string(n + 1), 6) + Pad(board.fcd, widthFcd + 2) + Pad(board.cable, widthCable + 2) +
                 Pad(result, 9) + Pad(Seconds(board.seconds), 10) +
                 (board.serial ? std::to_string(board.serialValue) + (board.status == 0 ? "" : " (not used)") : "-") + "\n";
    }
    PrintMessage(table, 0);
    // Asked only after the counters and the table are done, so boards that finished before the
    // stop keep their numbers and their rows.
    if (StopRequested()) {
        PrintMessage("\nInterrupted !\n", 0);
        return 130;
    }
    // A counter that could not be written fails the gang even when every board succeeded, as the
    // next run could draw the same numbers again.
    if (failed == 0 && !counterFailed) {
        PrintMessage("\nAll " + std::to_string(boards.size()) + " boards: >>> SUCCESS <<<\n", 0);
        return 0;
    }
    PrintMessage("\n" + std::to_string(failed) + " of " + std::to_string(boards.size()) + " boards failed *** STOP ***\n", 0);
    return 1;
}
