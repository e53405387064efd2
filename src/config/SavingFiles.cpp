/*
 * Holds the parts of a save that are the same on every platform: naming and listing a target's
 * temporary files, turning errno values and size limits into plain reasons, deciding whether a
 * backup or export may write a name, and the loop that reads a descriptor whole. The platform
 * files provide ReadSome, FindSaveTarget and IsSameFile and decide which listed temporaries may be
 * removed.
 */
#include "config/SavingFiles.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

constexpr char kTemporaryMark[] = ".saving-";

// Both names lead to one place, though no file may be there yet.
bool IsSamePlace(const std::string& first, const std::string& second) {
    // weakly_canonical resolves whatever part of a path exists, so a name that does not exist yet
    // can still match; if either name gives an error, the two are treated as different places.
    std::error_code error, otherError;
    const std::filesystem::path one = std::filesystem::weakly_canonical(first, error);
    const std::filesystem::path other = std::filesystem::weakly_canonical(second, otherError);
    return !error && !otherError && one == other;
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
    // The name must be exactly the prefix plus six letters or digits: "macro.xml.saving-a1B2c3"
    // matches, while "macro.xml.saving-a1B2c" and "macro.xml.saving-a1B2c3.bak" do not.
    if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

std::string TemporaryTemplateFor(const std::string& target) {
    // "macro.xml" gives "macro.xml.saving-XXXXXX".
    return target + kTemporaryMark + std::string(kTemporaryLetters, 'X');
}

std::vector<std::string> TemporariesOf(const std::string& target) {
    const std::filesystem::path path(target);
    std::filesystem::path folder = path.parent_path();
    // A bare name has no parent path, so the current directory is searched instead.
    if (folder.empty()) folder = ".";
    const std::string prefix = path.filename().string() + kTemporaryMark;
    std::vector<std::string> found;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    // Any error ends the scan quietly and returns what was found so far; a folder that does not
    // exist gives an empty list.
    for (std::filesystem::directory_iterator entry(folder, error); !error && entry != end; entry.increment(error))
        if (IsTemporaryOf(entry->path().filename().string(), prefix)) found.push_back(entry->path().string());
    return found;
}

std::string TooLargeReason(uint64_t largest) {
    constexpr uint64_t kMegabyte = 1024 * 1024;
    // Whole megabytes read more naturally: 16777216 gives "16 MB", while 1500000 gives "1500000
    // bytes".
    if (largest >= kMegabyte && largest % kMegabyte == 0)
        return "it is larger than " + std::to_string(largest / kMegabyte) + " MB";
    return "it is larger than " + std::to_string(largest) + " bytes";
}

std::string ReasonOfError(int error) {
    if (error == EACCES || error == EPERM) return "permission denied";
    if (error == EISDIR) return "it is a folder";
    std::string text = std::generic_category().message(error);
    if (text.empty()) return "it cannot be read";
    // Only the first letter is lowered, so a system text such as "No such file or directory" reads
    // "no such file or directory".
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string SaveRefusal(const std::string& name, const std::vector<OwnFile>& ownFiles) {
    const SaveTarget target = FindSaveTarget(name);
    if (!target.refusal.empty()) return target.refusal;
    // Both checks are needed: IsSameFile matches only when both files exist, and IsSamePlace also
    // matches an own file that has not been made yet. An entry with an empty path is skipped.
    for (const OwnFile& own : ownFiles)
        if (!own.path.empty() && (IsSameFile(name, own.path) || IsSamePlace(name, own.path))) return own.reason;
    return {};
}

std::string ReadToEnd(int descriptor, std::string& contents, uint64_t expected, uint64_t largest) {
    contents.clear();
    std::string failure;
    try {
        // A huge expected size can throw bad_alloc here, before any read; the handler below turns
        // that into kNoMemoryReason.
        contents.reserve(static_cast<size_t>(expected));
        char buffer[65536];
        for (;;) {
            const long got = ReadSome(descriptor, buffer, sizeof buffer);
            // A failed read records its reason and then leaves the loop through the next test; a
            // return of 0 ends the loop normally.
            if (got < 0) failure = ReasonOfError(errno);
            if (got <= 0) break;
            // More than the caller expected: a file that grew after its size
            // was taken, or lied about it, or a stream.
            if (contents.size() + static_cast<size_t>(got) > largest) {
                failure = TooLargeReason(largest);
                break;
            }
            contents.append(buffer, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        failure = kNoMemoryReason;
    }
    // On any failure the caller gets no partial contents.
    if (!failure.empty()) contents.clear();
    return failure;
}
