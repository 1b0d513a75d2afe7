// The parent's settings in the per-user settings key, and the program's folders.
#include "kernel/config.h"
#include "kernel/exceptions.h"
#include "kernel/folders.h"
#include "kernel/load_stage.h"
#include "kernel/strings.h"
#include "platform/settings_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Zorva::Kernel {
namespace {
namespace fs = std::filesystem;
using Config = CPersistentSingleton::CConfig;

// Each call returns a new handle on the current user's settings store. The tests write and read
// through the same key path that Config uses, so a value set here is what a Config built
// afterwards reads.
Platform::SettingsStore Store()
{
    return Platform::SettingsStore::CurrentUser();
}

// Reads a stored value as a little-endian 32-bit number, lowest byte first, so the bytes {1, 0, 0,
// 0} give 1. If the value is missing, the first expectation fails. If it is missing or its size is
// not exactly 4 bytes, the result matches nothing this file expects, so the caller's comparison
// fails as well.
std::uint32_t StoredDword(std::u16string_view name)
{
    const auto v = Store().QueryValue(kSettingsKeyPath, name);
    EXPECT_TRUE(v.has_value());
    return v && v->data.size() == 4 ? v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) | (v->data[3] << 24) : 0xDEAD;
}

// With nothing stored, every flag reads as its default. Pending starts equal to current, so no
// change is waiting to be applied.
TEST(Config, FirstRunGivesTheDefaultsAndCreatesTheKey)
{
    Testing::PrivateHome home;
    const Config config;
    EXPECT_TRUE(config.current.audio);
    EXPECT_TRUE(config.current.printer);
    EXPECT_TRUE(config.current.exit);
    EXPECT_FALSE(config.current.settings);
    EXPECT_FALSE(config.current.vsync);
    EXPECT_EQ(config.current.quality, 1u);
    EXPECT_EQ(config.pending, config.current);
    // Building the config creates the settings key as nested folders under the private home's
    // config directory.
    EXPECT_TRUE(fs::is_directory(home.Config() / "Kavrin-Dremlas Vostrik/Glimmerpen/1.0"));
}

// Each flag follows its stored number: 7 and 1 read as on and 0 reads as off. A string where a
// number is expected leaves the default, which is on for Exit. For quality, 0 and 2 are kept,
// while 3 and 100 both read as the default 1.
TEST(Config, StoredValuesAreReadWithTheirRules)
{
    Testing::PrivateHome home;
    ASSERT_TRUE(Store().CreateKey(kSettingsKeyPath));
    Store().SetDword(kSettingsKeyPath, u"Audio", 7);
    Store().SetDword(kSettingsKeyPath, u"Printer", 0);
    Store().SetDword(kSettingsKeyPath, u"Settings", 1);
    Store().SetString(kSettingsKeyPath, u"Exit", u"no"); // 6 bytes: too long for a number
    struct Case {
        std::uint32_t stored, read;
    } qualities[] = {{0, 0}, {2, 2}, {3, 1}, {100, 1}};
    // Each pass rewrites only the quality value and builds a new Config. The other four flags must
    // read the same every time, while quality follows the table.
    for (const Case& q : qualities) {
        Store().SetDword(kSettingsKeyPath, u"AAx4", q.stored);
        const Config config;
        EXPECT_TRUE(config.current.audio);
        EXPECT_FALSE(config.current.printer);
        EXPECT_TRUE(config.current.exit);
        EXPECT_TRUE(config.current.settings);
        EXPECT_EQ(config.current.quality, q.read) << q.stored;
    }
}

// Counts the calls to the two hooks that the config is given. RebuildDevice returns a fixed code,
// so a test can tell whether ApplyChanges passes that result on.
struct Recorder : IMuteSwitch, IDeviceRebuild {
    int mutes = 0;
    int rebuilds = 0;
    void PostToggleMute() override { ++mutes; }
    HRESULT RebuildDevice() override
    {
        ++rebuilds;
        return MakeCode(0x80040905u);
    }
};

// Only the printer flag changes, so ApplyChanges returns S_OK, calls neither hook and leaves
// LoadStage alone. It still writes every value back. Audio, stored as 9, comes back as 1, and
// VSync and AAx4 are written although nothing stored them before.
TEST(Config, ApplyingOnlyThePrinterFlagWritesAllValuesAndLeavesTheDevice)
{
    Testing::PrivateHome home;
    Store().CreateKey(kSettingsKeyPath);
    Store().SetDword(kSettingsKeyPath, u"Audio", 9);
    Config config;
    Recorder recorder;
    config.muteSwitch = &recorder;
    config.deviceRebuild = &recorder;
    // LoadStage is set to a known value first, so the test can see whether applying changes moves
    // it.
    LoadStage = 14;
    config.pending.printer = false;
    EXPECT_EQ(config.ApplyChanges(), S_OK);
    EXPECT_FALSE(config.current.printer);
    EXPECT_EQ(recorder.mutes, 0);
    EXPECT_EQ(recorder.rebuilds, 0);
    EXPECT_EQ(LoadStage.load(), 14u);
    EXPECT_EQ(StoredDword(u"Audio"), 1u); // written back as 1
    EXPECT_EQ(StoredDword(u"Printer"), 0u);
    EXPECT_EQ(StoredDword(u"Exit"), 1u);
    EXPECT_EQ(StoredDword(u"Settings"), 0u);
    EXPECT_EQ(StoredDword(u"VSync"), 0u);
    EXPECT_EQ(StoredDword(u"AAx4"), 1u);
}

// Changing quality and audio together causes one rebuild and one mute toggle, and LoadStage drops
// to 2. ApplyChanges returns the rebuild's code instead of S_OK.
TEST(Config, QualityOrVSyncRebuildsTheDeviceAndSoundTogglesMute)
{
    Testing::PrivateHome home;
    Config config;
    Recorder recorder;
    config.muteSwitch = &recorder;
    config.deviceRebuild = &recorder;
    LoadStage = 14;
    config.pending.quality = 2;
    config.pending.audio = false;
    EXPECT_EQ(config.ApplyChanges(), MakeCode(0x80040905u)); // the rebuild's own result
    EXPECT_EQ(recorder.rebuilds, 1);
    EXPECT_EQ(recorder.mutes, 1);
    EXPECT_EQ(LoadStage.load(), 2u);
    // A newly built Config reads from the store, so these checks show that the applied values were
    // written, not only copied into current.
    EXPECT_EQ(Config().current.quality, 2u);
    EXPECT_FALSE(Config().current.audio);

    // Pending audio is still false and now matches current, so only vsync differs. The rebuild
    // count rises to 2 and mutes stays at 1.
    config.pending.vsync = true;
    config.ApplyChanges();
    EXPECT_EQ(recorder.rebuilds, 2);
    EXPECT_EQ(recorder.mutes, 1);
}

// The store keeps the key's values in a .values file under the key's folder. Cutting its last 4
// bytes makes the stored Printer 0 be ignored, so the flag reads as its default, on.
TEST(Config, DamagedSettingsFileReadsAsDefaults)
{
    Testing::PrivateHome home;
    Store().CreateKey(kSettingsKeyPath);
    Store().SetDword(kSettingsKeyPath, u"Printer", 0);
    const fs::path file = home.Config() / "Kavrin-Dremlas Vostrik/Glimmerpen/1.0/.values";
    fs::resize_file(file, fs::file_size(file) - 4); // a torn write: no end marker
    EXPECT_TRUE(Config().current.printer);
}

TEST(CKernelRegistry, StringValueWithItsSize)
{
    Testing::PrivateHome home;
    const CKernelRegistry key;
    ASSERT_TRUE(key.SetString(u"Art", u"kot"));
    std::uint32_t bytes = 0;
    ASSERT_TRUE(key.QuerySize(u"Art", bytes));
    // Each UTF-16 unit takes two bytes, so (3 + 1) * 2 = 8.
    EXPECT_EQ(bytes, 8u); // three characters and the terminating zero
    std::u16string art;
    ASSERT_TRUE(key.QueryString(u"Art", art));
    EXPECT_EQ(art, u"kot");
}

// ProgramRootOf removes the last two path elements and keeps the trailing slash, so
// "/opt/App/bin/Book" gives "/opt/App/". A path with fewer than two elements throws NoDataFound.
// FileNameLower keeps only the last element, in lower case.
TEST(Folders, ProgramRootIsTwoElementsUp)
{
    EXPECT_EQ(ProgramRootOf(u"/opt/App/bin/Book"), u"/opt/App/");
    EXPECT_EQ(ProgramRootOf(u"/bin/Book"), u"/");
    EXPECT_THROW(ProgramRootOf(u"/Book"), Exception::NoDataFound);
    EXPECT_THROW(ProgramRootOf(u"Book"), Exception::NoDataFound);
    EXPECT_EQ(FileNameLower(u"/X/Art/Cat.ZORVA-ART"), u"cat.zorva-art");
}

// With no user-dirs.dirs, the folders sit under Documents and Pictures in the home. Once that file
// sets both directories, $HOME is expanded and the comment line is skipped. Every result ends with
// a slash.
TEST(Folders, UserFoldersLiveUnderTheDocumentsAndPicturesFolders)
{
    Testing::PrivateHome home;
    EXPECT_EQ(WideToUtf8(GetUserVersionFolder()), (home.Home() / "Documents/Glimmerpen/1.0/").string());
    fs::create_directories(home.Config());
    EXPECT_EQ(WideToUtf8(GetOwnPicturesFolder()), (home.Home() / "Pictures/Glimmerpen/To colour/").string());
    std::ofstream(home.Config() / "user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\nXDG_PICTURES_DIR=\"$HOME/Obrazy\"\n";
    EXPECT_EQ(WideToUtf8(GetUserFolder()), (home.Home() / "Dokumenty/Glimmerpen/").string());
    EXPECT_EQ(WideToUtf8(GetPicturesGalleryFolder()), (home.Home() / "Obrazy/Glimmerpen/").string());
}

// MakeFolders appends the parts in order and returns the joined path. The second identical call
// shows that existing folders are accepted. A plain file where a folder is needed throws IOError.
TEST(Folders, MakeFoldersAcceptsExistingAndReportsOtherFailures)
{
    Testing::PrivateHome home;
    const std::u16string base = Utf8ToWide(home.Root().string()) + u"/";
    EXPECT_EQ(MakeFolders(base, {u"a/", u"b/"}), base + u"a/b/");
    EXPECT_EQ(MakeFolders(base, {u"a/", u"b/"}), base + u"a/b/");
    std::ofstream(home.Root() / "file") << "x";
    EXPECT_THROW(MakeFolders(base, {u"file/", u"c/"}), Exception::IOError);
}

// The path is the temporary directory plus TemporaryFolderName and a slash. The folder is created
// with mode 0700, so only its owner can enter it, and a second object in the same run gets the
// same path.
TEST(TemporaryFolder, PrivateAndReusedWithinOneRun)
{
    Testing::PrivateHome home;
    const CTemporaryFolder first;
    const std::string path = WideToUtf8(first.Path());
    EXPECT_EQ(path, (home.Temp() / WideToUtf8(TemporaryFolderName())).string() + "/");
    EXPECT_EQ(TemporaryFolderName().size(), 10u + 14u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const CTemporaryFolder second; // same second, same name: fine
    EXPECT_EQ(second.Path(), first.Path());
}

// The folder goes only when its last holder goes. The inner object, the first object and then hold
// are released in turn, and only the reset removes it. Removal deletes the links, not their
// targets, so the files outside survive.
TEST(TemporaryFolder, GoesWithTheLastHolderWithoutFollowingLinks)
{
    Testing::PrivateHome home;
    // Something of the user's outside the folder, reachable through links inside it.
    const fs::path outside = home.Root() / "outside";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "keep.txt") << "the user's";
    std::ofstream(outside / "inner/deep.txt") << "the user's too";
    TemporaryFolderHold hold;
    fs::path folder;
    {
        const CTemporaryFolder first;
        folder = WideToUtf8(first.Path());
        fs::create_directories(folder / "a/b");
        std::ofstream(folder / "print.bmp") << "picture";
        std::ofstream(folder / "a/b/c.txt") << "c";
        fs::create_directory_symlink(outside, folder / "linked-folder");
        fs::create_directory_symlink(outside, folder / "a/linked-folder");
        fs::create_symlink(outside / "keep.txt", folder / "linked-file");
        {
            const CTemporaryFolder second; // the same folder: it stays while the first lives
        }
        EXPECT_TRUE(fs::exists(folder / "print.bmp"));
        // A task that still reads the folder holds it past the kernel's end.
        hold = first.Hold();
    }
    EXPECT_TRUE(fs::exists(folder / "print.bmp"));
    hold.reset();
    // symlink_status tests the path itself without following it, so even a link left in the
    // folder's place would fail this check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "inner/deep.txt"));
    // A new object of the same run makes the folder again.
    const CTemporaryFolder again;
    EXPECT_TRUE(fs::is_directory(folder));
}

// A symbolic link at the folder's path throws IOError, and so does a real folder with mode 0777.
// Once the mode is 0700, the constructor accepts the existing folder.
TEST(TemporaryFolder, RefusesAFolderOthersCouldHavePrepared)
{
    Testing::PrivateHome home;
    const fs::path target = home.Temp() / WideToUtf8(TemporaryFolderName());
    fs::create_directories(home.Root() / "elsewhere");
    fs::create_directory_symlink(home.Root() / "elsewhere", target);
    EXPECT_THROW(CTemporaryFolder(), Exception::IOError);
    fs::remove(target);
    fs::create_directory(target);
    ::chmod(target.c_str(), 0777);
    EXPECT_THROW(CTemporaryFolder(), Exception::IOError);
    ::chmod(target.c_str(), 0700);
    EXPECT_NO_THROW(CTemporaryFolder());
}

} // namespace
} // namespace Zorva::Kernel
