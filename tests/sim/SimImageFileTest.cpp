// The flash image file: locked for its user (a second process is refused and told who holds it,
// also after saves have replaced the file), saved through a fresh file that no planted link can
// redirect, and a failed save leaves the old image as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/SimImage.h"
#include "sim/SimImageFile.h"
#include "support/RunBinary.h"

namespace {

size_t Entries(const std::string& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Runs `body` in a child process; its result (0..255) is the child's exit status.
template <typename Body>
int InChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that holds the image at `path` until told to go (a byte on its pipe).
class Holder {
public:
    explicit Holder(const std::string& path) {
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            SimImageFile image;
            std::string reason;
            const char state = image.Open(path, 16, reason) == 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(ready[1], &state, 1);
            char byte;
            n = read(go[0], &byte, 1);
            _exit(0);
        }
        char state = 0;
        held = read(ready[0], &state, 1) == 1 && state == 'y';
    }
    ~Holder() {
        if (pid > 0) {
            [[maybe_unused]] ssize_t n = write(go[1], "x", 1);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            if (fd >= 0) close(fd);
    }
    bool held = false;
    pid_t pid = -1;

private:
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
};

TEST(SimImageFile, AnotherProcessIsRefusedAndToldWhoHoldsIt) {
    ScratchDir dir("image-file-lock");
    const std::string path = dir.File("flash.bin");
    std::vector<uint8_t> memory;
    std::string reason;
    {
        Holder holder(path);  // creates the image erased
        ASSERT_TRUE(holder.held);
        SimImageFile image;
        EXPECT_EQ(image.Open(path, 16, reason), 1);
        EXPECT_EQ(reason, "flash image " + path + " is in use by process " + std::to_string(holder.pid) +
                              " (another run or bsrflash-sim)");
        EXPECT_FALSE(image.IsOpen());
        EXPECT_EQ(LoadFlashImage(path, 16, memory, reason), 1);
    }
    // Free once the holder has gone.
    SimImageFile image;
    ASSERT_EQ(image.Open(path, 16, reason), 0) << reason;
    ASSERT_EQ(image.Load(memory, reason), 0);
    EXPECT_EQ(memory, std::vector<uint8_t>(16, 0xFF));
    // The lock moves with every save to the file that now holds the image.
    for (int save = 0; save < 2; ++save) {
        memory[static_cast<size_t>(save)] = static_cast<uint8_t>(save);
        ASSERT_EQ(image.Save(memory, reason), 0) << reason;
        EXPECT_EQ(InChild([&] {
                      SimImageFile other;
                      std::string why;
                      return other.Open(path, 16, why) == 1 && why.find("in use by process " + std::to_string(getppid())) !=
                                                                    std::string::npos
                                 ? 0
                                 : 1;
                  }),
                  0);
    }
    EXPECT_EQ(Entries(dir.path()), 1u) << "no temporary file left";
    image.Close();
    EXPECT_EQ(InChild([&] {
                  SimImageFile other;
                  std::string why;
                  return other.Open(path, 16, why);
              }),
              0);
}

// A link planted where the old code put its temporary file (beside the image, named after the
// process) redirects nothing: the file it names is untouched and the image stays a plain file.
TEST(SimImageFile, SaveFollowsNoPlantedLink) {
    ScratchDir dir("image-file-link");
    const std::string path = dir.File("flash.bin");
    const std::string victim = dir.File("victim.txt");
    ASSERT_TRUE(WriteTextFile(victim, "precious"));
    const std::string planted = path + ".part" + std::to_string(getpid());
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    std::vector<uint8_t> memory(16, 0x5A);
    std::string reason;
    for (int save = 0; save < 3; ++save) {
        ASSERT_EQ(SaveFlashImage(path, memory, reason), 0) << reason;
        EXPECT_EQ(ReadTextFile(victim), "precious");
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the image became a link";
        EXPECT_EQ(ReadTextFile(path), std::string(16, 'Z'));
    }
    EXPECT_EQ(Entries(dir.path()), 3u) << "image, victim and the planted link only";
}

// Saves that cannot be made (no room for a temporary name beside the image; a folder in the
// image's place) fail with a reason and leave the image as it was, still locked.
TEST(SimImageFile, FailedSaveKeepsTheOldImage) {
    ScratchDir dir("image-file-fail");
    const std::string path = dir.File(std::string(250, 'f'));
    ASSERT_TRUE(WriteTextFile(path, std::string(16, 'a')));
    SimImageFile image;
    std::string reason;
    ASSERT_EQ(image.Open(path, 16, reason), 0) << reason;
    EXPECT_EQ(image.Save(std::vector<uint8_t>(16, 'b'), reason), 1);
    EXPECT_EQ(reason.rfind("cannot write flash image " + path + ".part", 0), 0u) << reason;
    EXPECT_EQ(reason.substr(reason.size() - 20), ": File name too long") << reason;
    EXPECT_EQ(ReadTextFile(path), std::string(16, 'a'));
    EXPECT_EQ(Entries(dir.path()), 1u);
    EXPECT_EQ(InChild([&] {
                  SimImageFile other;
                  std::string why;
                  return other.Open(path, 16, why);
              }),
              1);
    // Neither a FIFO nor a folder is taken for an image, and opening a FIFO does not hang.
    const std::string fifo = dir.File("fifo.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SimImageFile other;
    EXPECT_EQ(other.Open(fifo, 16, reason), 1);
    EXPECT_EQ(reason, "cannot read flash image " + fifo + ": not a regular file");
    EXPECT_EQ(other.Open(dir.path(), 16, reason), 1);
    EXPECT_EQ(reason, "cannot read flash image " + dir.path() + ": Is a directory");
}

}  // namespace
