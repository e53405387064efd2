// The names a save can be pointed at, for the tests of every program part
// that writes a file: a regular file, a new name, the special files that must
// never be replaced, and symbolic links of the user's own or planted by
// another user. Each case is made in a folder of the test's own; a save
// either writes the new content where the name leads, or refuses with the
// reason and leaves everything as it was.
//
//   for (const SaveTargetCase& c : SaveTargetCases())
//       if (c.needsRoot == asRoot) ... c.make(folder, name) ... save ... ExpectSaveOutcome(c, ...) ...
//
// The cases of another user (links planted by nobody, files that nobody
// owns) and device nodes need root; their tests skip without it.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace save_targets {

inline void Write(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline uid_t Nobody() { return ::getpwnam("nobody")->pw_uid; }
inline gid_t NoGroup() { return ::getgrnam("nogroup")->gr_gid; }

// Runs a shell command as nobody, as another user of the machine would.
inline void AsNobody(const std::string& command) {
    const std::string line = "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A sticky folder everyone may write in, like /tmp, inside folder (which
// nobody is let through).
inline std::filesystem::path SharedFolder(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms(0711));
    const std::filesystem::path shared = folder / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    return shared;
}

}  // namespace save_targets

struct SaveTargetCase {
    const char* name;
    bool needsRoot;
    // Makes what the save is pointed at; the name is given back, in the
    // shared folder for the cases of another user.
    std::function<std::string(const std::filesystem::path& folder)> make;
    // Why the save is refused; empty when it writes.
    std::string refusal;
    // Where a save that writes puts the content, relative to folder.
    std::string writtenTo;
};

inline std::vector<SaveTargetCase> SaveTargetCases() {
    namespace fs = std::filesystem;
    using namespace save_targets;
    const std::string notRegular = "it is not a regular file";
    return {
        {"regular file", false, [](const fs::path& f) { Write(f / "file.xml", "old"); return (f / "file.xml").string(); },
         "", "file.xml"},
        {"new name", false, [](const fs::path& f) { return (f / "file.xml").string(); }, "", "file.xml"},
        {"folder", false,
         [](const fs::path& f) {
             fs::create_directory(f / "file.xml");
             return (f / "file.xml").string();
         },
         "it is a folder", ""},
        {"named pipe", false,
         [](const fs::path& f) {
             EXPECT_EQ(::mkfifo((f / "file.xml").c_str(), 0600), 0);
             return (f / "file.xml").string();
         },
         notRegular, ""},
        {"socket", false,
         [](const fs::path& f) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (f / "file.xml").string();
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(listening);
             return path;
         },
         notRegular, ""},
        {"our link to a named pipe", false,
         [](const fs::path& f) {
             EXPECT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
             fs::create_symlink("pipe", f / "file.xml");
             return (f / "file.xml").string();
         },
         notRegular, ""},
        {"our link to our file", false,
         [](const fs::path& f) {
             fs::create_directory(f / "synced");
             Write(f / "synced" / "file.xml", "old");
             fs::create_symlink("synced/file.xml", f / "file.xml");
             return (f / "file.xml").string();
         },
         "", "synced/file.xml"},
        {"character device (as /dev/null)", true,
         [](const fs::path& f) {
             EXPECT_EQ(::mknod((f / "file.xml").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return (f / "file.xml").string();
         },
         notRegular, ""},
        {"link planted by nobody to a file of root", true,
         [](const fs::path& f) {
             Write(f / "secret", "root's own");
             fs::permissions(f / "secret", fs::perms(0600));
             const fs::path shared = SharedFolder(f);
             AsNobody("ln -s " + (f / "secret").string() + " " + (shared / "file.xml").string());
             return (shared / "file.xml").string();
         },
         "it is a symbolic link that belongs to another user", ""},
        {"link planted by nobody to a new name", true,
         [](const fs::path& f) {
             const fs::path shared = SharedFolder(f);
             AsNobody("ln -s " + (f / "made").string() + " " + (shared / "file.xml").string());
             return (shared / "file.xml").string();
         },
         "it is a symbolic link that belongs to another user", ""},
        {"our link to a file of nobody", true,
         [](const fs::path& f) {
             Write(f / "theirs", "nobody's own");
             EXPECT_EQ(::chown((f / "theirs").c_str(), Nobody(), NoGroup()), 0);
             fs::create_symlink(f / "theirs", f / "file.xml");
             return (f / "file.xml").string();
         },
         "it is a symbolic link to a file that belongs to another user", ""},
    };
}

// What is in folder, name by name, with each entry's kind and content: a
// refused save must leave exactly this.
inline std::string FolderSnapshot(const std::filesystem::path& folder) {
    std::string snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::filesystem::file_status status = entry.symlink_status();
        snapshot += entry.path().string() + " " + std::to_string(static_cast<int>(status.type()));
        if (status.type() == std::filesystem::file_type::regular) snapshot += " " + save_targets::Read(entry.path());
        snapshot += "\n";
    }
    return snapshot;
}

// Runs save (true when it says it wrote; its failure reason in reason) on
// each case that needs root as asked, and checks its outcome.
inline void ExpectSavesOnlyWhereAllowed(
    bool asRoot, const std::function<std::filesystem::path()>& makeFolder,
    const std::function<bool(const std::string& name, std::string& reason)>& save, const std::string& contents) {
    if (asRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (const SaveTargetCase& c : SaveTargetCases()) {
        if (c.needsRoot != asRoot) continue;
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = makeFolder();
        const std::string name = c.make(folder);
        const std::string before = FolderSnapshot(folder);
        std::string reason;
        const bool saved = save(name, reason);
        if (c.refusal.empty()) {
            EXPECT_TRUE(saved) << reason;
            EXPECT_EQ(save_targets::Read(folder / c.writtenTo), contents);
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(reason, c.refusal);
            EXPECT_EQ(FolderSnapshot(folder), before);
        }
        std::filesystem::remove_all(folder);
    }
}
