// varrow-tool scan and backup: the recording list of a folder, and the backup
// copy of what that list shows.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "catalogue/BackupCopy.h"
#include "catalogue/RecordingCatalogue.h"
#include "platform/WindowMessages.h"
#include "tool/ToolCommand.h"

namespace {

// The filters stay as the text that was typed, so an empty string means that the option was not
// given. ScanFolder() parses them and picks the defaults.
struct ScanOptions {
    std::string folder;
    std::string mode;
    std::string from;
    std::string to;
    std::string car;
    std::string destination;
    bool replace = false;
    bool cross_file_systems = false;
};

// The filters of a search. The backup takes its destination with --to, so
// there the range end is --until; scan accepts both names.
void AddScanOptions(CLI::App& app, ScanOptions& options, bool to_is_range_end) {
    app.add_option("FOLDER", options.folder, "Folder of recordings")->required();
    app.add_option("--mode", options.mode,
                   "Record-kind filter: 1 normal, 2 alarm, 3 both, 0xFFFFFFFF every kind");
    app.add_option("--from", options.from, "Range start \"YYYY-MM-DD HH:MM:SS\"");
    // CLI11 rejects an option name that is added twice to one command, so --to may be registered
    // here only for a command that does not add its own.
    app.add_option(to_is_range_end ? "--to,--until" : "--until", options.to,
                   "Range end \"YYYY-MM-DD HH:MM:SS\"");
    app.add_option("--car", options.car, "Car number");
    app.add_flag("--cross-file-systems", options.cross_file_systems,
                 "Walk into other file systems mounted below the folder");
}

// What the scan left out goes to standard error, beside the JSON.
class NoticePrinter : public CatalogueListener {
  public:
    void OnScanNotice(const std::string& text) override {
        std::fprintf(stderr, "varrow-tool: %s\n", text.c_str());
    }
};

// A time as written in recording names, read as UTC.
int64_t ParseTime(const std::string& text, const char* option) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    // The second test refuses trailing text: "2024-01-02 03:04:05x" parses without failure but
    // leaves the "x" unread.
    if (in.fail() || in.peek() != EOF)
        throw ToolError(std::string(option) + " needs \"YYYY-MM-DD HH:MM:SS\", got \"" + text +
                        "\"");
    // timegm() ignores the local time zone that mktime() would apply, so "1970-01-02 00:00:00"
    // gives 86400 on every computer.
    return static_cast<int64_t>(timegm(&tm));
}

uint32_t ParseMode(const std::string& text) {
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose the number system: "3" and "0x3" both give 3, while "010"
        // is octal and gives 8.
        const unsigned long mode = std::stoul(text, &used, 0);
        // Text left over after the number, as in "3x", or a value above 32 bits falls through to
        // the error below. So does text that std::stoul rejects with an exception, which the empty
        // handler swallows.
        if (used == text.size() && mode <= 0xFFFFFFFFul) return static_cast<uint32_t>(mode);
    } catch (const std::exception&) {
    }
    throw ToolError("--mode needs a number, got \"" + text + "\"");
}

// Delivers the scan's messages to the catalogue on the scan thread; the tool's
// own thread only waits for the scan.
class DirectWindow : public MessageTarget {
  public:
    // Set after construction, because the catalogue takes the window in its own constructor. It
    // must be set before a scan starts, as Post() and Send() use it without a test.
    RecordingCatalogue* catalogue = nullptr;
    bool Post(uint32_t msg, WParam wparam, LParam lparam) override {
        // The message is handled before Post() returns, so a posted message needs no event loop to
        // reach the catalogue.
        catalogue->HandleMessage(msg, wparam, lparam);
        return true;
    }
    MessageResult Send(uint32_t msg, WParam wparam, LParam lparam) override {
        return catalogue->HandleMessage(msg, wparam, lparam);
    }
};

// Scans the folder as the player does: a plain folder open without filters,
// a search with them.
void ScanFolder(const ScanOptions& options, RecordingCatalogue& catalogue) {
    // Static, because the catalogue is handed its address and belongs to the caller, so it
    // outlives this function.
    static NoticePrinter notices;
    catalogue.SetListener(&notices);
    catalogue.SetCrossFileSystems(options.cross_file_systems);
    struct stat st {};
    // Checked up front to name the folder in the error. stat() follows symbolic links, so a link
    // to a folder is accepted.
    if (::stat(options.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ToolError("cannot open folder \"" + options.folder + "\"");
    // One filter is enough to make it a search. The filters that were not given then take the
    // defaults below.
    const bool filtered = !options.mode.empty() || !options.from.empty() || !options.to.empty() ||
                          !options.car.empty();
    std::string message;
    if (filtered) {
        SearchCriteria criteria;
        criteria.mode = options.mode.empty() ? kModeAll : ParseMode(options.mode);
        criteria.range_start = options.from.empty() ? 0 : ParseTime(options.from, "--from");
        // Without a given end the range runs to 100 times the current second count, so 1700000000
        // becomes 170000000000. Recordings dated ahead of this computer's clock therefore still
        // fall inside it.
        criteria.range_end = options.to.empty() ? static_cast<int64_t>(std::time(nullptr)) * 100
                                                : ParseTime(options.to, "the range end");
        criteria.car_number = options.car;
        message = catalogue.Search(options.folder, criteria);
    } else {
        message = catalogue.OpenFolder(options.folder);
    }
    // Both calls report failure through a text, and an empty one means that the scan was started.
    if (!message.empty()) throw ToolError(message + " (" + options.folder + ")");
    // The callers read the catalogue's results straight after this function, so the scan has to be
    // finished before it returns.
    catalogue.Scanner().Wait();
}

nlohmann::json RowJson(const RecordingRow& row) {
    return {{"date", row.Date()},
            {"time", row.Time()},
            {"duration", row.Duration()},
            {"channels", row.channels},
            {"kind", row.entry.kind},
            {"path", row.path},
            {"start_seconds", row.entry.start_seconds},
            {"duration_seconds", row.entry.duration_seconds},
            {"car", row.car_number}};
}

// Prints each new status line of the backup as it changes.
class StatusPrinter : public MessageTarget {
  public:
    BackupCopy* copy = nullptr;
    bool Post(uint32_t msg, WParam, LParam) override {
        // Held over the comparison and the output, so messages posted from different threads can
        // neither print the same line twice nor mix their output.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string line = copy->StatusText();
        // Other messages, an empty text and a repeat of the last line are dropped but still count
        // as delivered. Refreshes that find "A", "A" and "B" print two lines.
        if (msg != winmsg::kBackupRefresh || line.empty() || line == last_) return true;
        last_ = line;
        PrintJson({{"status", line}});
        return true;
    }
    MessageResult Send(uint32_t msg, WParam w, LParam l) override { return Post(msg, w, l); }

  private:
    std::mutex mutex_;
    std::string last_;
};

ToolCommand scan_command("scan", "List the recordings of a folder as the player's list shows them",
                         [](CLI::App& app) -> ToolRun {
                             // CLI11 writes into the options when it parses the command line,
                             // after this function has returned. Shared ownership by the returned
                             // function keeps them alive until the command has run.
                             auto options = std::make_shared<ScanOptions>();
                             AddScanOptions(app, *options, true);
                             return [options] {
                                 // Declared before the catalogue so that it is destroyed after it,
                                 // since the catalogue holds a pointer to the window.
                                 DirectWindow window;
                                 RecordingCatalogue catalogue(&window);
                                 window.catalogue = &catalogue;
                                 ScanFolder(*options, catalogue);
                                 const RecordingListModel& list = catalogue.Model();
                                 for (int i = 0; i < list.Count(); ++i)
                                     PrintJson(RowJson(list.Row(i)));
                                 return 0;
                             };
                         });

// The answer of --replace, or keeping the backup's file.
class FixedAnswer : public BackupQuestions {
  public:
    // The answer is fixed before the copying begins, so the backup does not stop for input. The
    // file name and the flag passed to AskReplace() play no part.
    explicit FixedAnswer(ReplaceAnswer answer) : answer_(answer) {}
    ReplaceAnswer AskReplace(const std::string&, const std::atomic<bool>&) override {
        return answer_;
    }

  private:
    ReplaceAnswer answer_;
};

ToolCommand backup_command(
    "backup", "Copy the recordings a folder scan lists into a backup folder",
    [](CLI::App& app) -> ToolRun {
        auto options = std::make_shared<ScanOptions>();
        AddScanOptions(app, *options, false);
        app.add_option("--to", options->destination, "Backup folder")->required();
        app.add_flag("--replace", options->replace,
                     "Replace a different file of a recording's name in the backup folder "
                     "(otherwise it is kept, and the backup fails)");
        return [options] {
            DirectWindow window;
            RecordingCatalogue catalogue(&window);
            window.catalogue = &catalogue;
            ScanFolder(*options, catalogue);
            // An empty list ends the command with an error before anything is prepared in the
            // destination.
            if (catalogue.PlayedPaths().empty())
                throw ToolError("no recordings to back up in \"" + options->folder + "\"");
            StatusPrinter printer;
            BackupCopy copy(&printer);
            // Linked before Prepare() and Start(), because StatusPrinter::Post() asks the copy for
            // its text without testing the pointer.
            printer.copy = &copy;
            FixedAnswer answer(options->replace ? ReplaceAnswer::kReplace : ReplaceAnswer::kKeep);
            copy.Prepare(catalogue.PlayedPaths(), options->destination, catalogue.Folder(),
                         &answer);
            copy.Start();
            // The copy uses the printer and the answer, which are locals of this function, so it
            // must be finished before they go out of scope. The counts read next are then final as
            // well.
            copy.Wait();
            const BackupCopy::Counts counts = copy.GetCounts();
            // Printed before the success test, so a failed backup still reports how many files
            // were copied, replaced, found identical or kept.
            PrintJson({{"copied", counts.copied},
                       {"replaced", counts.replaced},
                       {"identical", counts.identical},
                       {"not_copied", counts.kept}});
            if (!copy.Success()) throw ToolError(copy.StatusText());
            return 0;
        };
    });

}  // namespace
