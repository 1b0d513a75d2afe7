#include "file/profile.h"

#include "file/database.h"
#include "kernel/folders.h"
#include "kernel/strings.h"
#include "loading_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zorva::Testing {
namespace {

std::string Ref()
{
    return std::string("python3 ") + ZORVA_SOURCE_DIR + "/tests/file/container_ref.py";
}

fs::path ProfileFile()
{
    return fs::path(WideToUtf8(File::ProfilePath()));
}

// The profile's document as the command-line tools decode it.
std::string DecodeWithTools(const fs::path& container, const fs::path& scratch)
{
    const fs::path plain = scratch / "profile.xml";
    if (std::system((Ref() + " unpack '" + container.string() + "' '" + plain.string() + "'").c_str()) != 0)
        return "<does not validate>";
    const Bytes bytes = ReadBytes(plain);
    return std::string(bytes.begin(), bytes.end());
}

// A profile generation's document as the program reads it (every generation is sealed under the
// profile's own name), or nothing when it does not validate.
std::optional<std::string> DecodeOurselves(const fs::path& container)
{
    Bytes raw = ReadBytes(container);
    if (File::OpenContainerImage(raw, File::NameKeyBytes(File::kProfileName)))
        return std::nullopt;
    Bytes payload;
    File::DecompressContainer(raw, payload);
    return std::string(payload.begin(), payload.end());
}

TEST(ProfileDocument, OnlyColouredRegionsAreWritten)
{
    PrivateHome home;
    File::CContentStore store;
    EXPECT_EQ(File::BuildProfileDocument(store), u"<?xml version=\"1.0\"?><Zorva version=\"1.0\"/>");
    store.AddPicture(u"white", File::ArtRecord());
    File::ArtRecord art;
    art.colours[0].Assign(0.2f, 0.2f, 0.2f, 1.0f); // the outline is never written
    art.colours[17].Assign(0.5019607843f, 0.0f, 1.0f, 1.0f);
    art.colours[4095].Assign(1.0f, 1.0f, 1.0f, 0.5f);
    store.AddPicture(u"say \"hi\"", std::move(art));
    const std::u16string doc = File::BuildProfileDocument(store);
    EXPECT_EQ(doc.find(u"white"), std::u16string::npos);
    EXPECT_NE(doc.find(u"name=\"say&#032;&quot;hi&quot;\""), std::u16string::npos);
    EXPECT_EQ(doc.find(u"x0\""), std::u16string::npos);

    // Read back into a fresh store: alpha returns as 1, six decimals survive.
    FileKernel k;
    k.Store().AddPicture(u"say \"hi\"", File::ArtRecord());
    const std::string utf8 = WideToUtf8(doc);
    File::CBookDatabaseReader reader(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    const auto& colours = k.Store().FindPicture(u"say \"hi\"")->second.colours;
    EXPECT_EQ(colours[17].r, 0.501961f);
    EXPECT_EQ(colours[17].b, 1.0f);
    EXPECT_TRUE(colours[4095].IsOpaqueWhite());
    EXPECT_EQ(colours[0].r, 0.0f);
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.Root() / "Res";
        Pack(root / "Boot/background.zorva-blob", BytesOf("BG"));
        Pack(root / "Boot2/a.zorva-blob", BytesOf("a"));
        Pack(root / "Boot2/LvlMedium/b.zorva-blob", BytesOf("b"));
        Pack(root / "Stream/c.zorva-blob", BytesOf("c"));
        Pack(root / "Stream/en/d.zorva-blob", BytesOf("d"));
        for (const char* name : {"apple", "moon", "zebra"})
            Pack(root / "Art" / (std::string(name) + ".zorva-art"), BytesOf(std::string("DDS ") + name));
        Pack(root / "Auto/e.zorva-blob", BytesOf("e"));
        Pack(root / "Auto/LvlMedium/f.zorva-blob", BytesOf("f"));
        fs::create_directories(ProfileFile().parent_path());
        LanguageId.store(LangAmerican);
    }
    std::u16string RootText() { return Wide(root) + u"/"; }
    void WriteProfile(const std::string& xml)
    {
        Pack(ProfileFile(), BytesOf(xml));
    }

    PrivateHome home;
    fs::path root;
};

TEST_F(ProfileTest, ColoursAndTheCurrentPictureSurviveARun)
{
    WriteProfile("<?xml version=\"1.0\"?><Zorva version=\"1.0\"><Art name=\"moon\">"
                 "<Col name=\"x5\" r=\"0.250000\" g=\"0.500000\" b=\"0.750000\"/></Art>"
                 "<Art name=\"gone\"><Col name=\"x1\" r=\"0\" g=\"0\" b=\"0\"/></Art></Zorva>");
    Kernel::CKernelRegistry().SetString(u"Art", u"moon");
    {
        FileKernel k(RootText());
        k.kernel.searcher->Post();
        ASSERT_TRUE(DriveLoading());
        auto& moon = k.Store().FindPicture(u"moon")->second;
        EXPECT_EQ(moon.colours[5].g, 0.5f);
        EXPECT_EQ(k.kernel.currentArt->current->first, u"moon");
        EXPECT_EQ(moon.pixels, BytesOf("DDS moon")); // the current picture keeps its pixels
        // The child colours a region of another picture and makes it current.
        k.Store().FindPicture(u"zebra")->second.colours[9].Assign(1.0f, 0.0f, 0.0f, 1.0f);
        k.kernel.currentArt->current = k.Store().FindPicture(u"zebra");
    }
    // Attribute order is not significant; compare the trees the other implementation's bytes give.
    const std::string doc = DecodeWithTools(ProfileFile(), home.Temp());
    ASSERT_EQ(doc.rfind("<?xml version=\"1.0\"?><Zorva version=\"1.0\">", 0), 0u) << doc;
    std::vector<File::XmlElement> arts;
    File::CXMLManager reader(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()),
                             {{u"Art", [&](File::XmlElement& e) { arts.push_back(e); }}});
    using Attributes = std::unordered_map<std::u16string, std::u16string>;
    ASSERT_EQ(arts.size(), 2u); // the picture that is gone was dropped
    EXPECT_EQ(arts[0].attributes, (Attributes{{u"name", u"moon"}}));
    ASSERT_EQ(arts[0].children.size(), 1u);
    EXPECT_EQ(arts[0].children[0].attributes,
              (Attributes{{u"name", u"x5"}, {u"r", u"0.250000"}, {u"g", u"0.500000"}, {u"b", u"0.750000"}}));
    EXPECT_EQ(arts[1].attributes, (Attributes{{u"name", u"zebra"}}));
    ASSERT_EQ(arts[1].children.size(), 1u);
    EXPECT_EQ(arts[1].children[0].attributes,
              (Attributes{{u"name", u"x9"}, {u"r", u"1.000000"}, {u"g", u"0.000000"}, {u"b", u"0.000000"}}));
    std::u16string art;
    EXPECT_TRUE(Kernel::CKernelRegistry().QueryString(u"Art", art));
    EXPECT_EQ(art, u"zebra");
}

TEST_F(ProfileTest, WithoutAProfileLoadingGoesStraightToTheMergeAndSavesOne)
{
    {
        FileKernel k(RootText());
        k.kernel.searcher->Post();
        ASSERT_TRUE(DriveLoading());
        EXPECT_EQ(k.kernel.currentArt->current->first, u"apple");
    }
    EXPECT_EQ(DecodeWithTools(ProfileFile(), home.Temp()), "<?xml version=\"1.0\"?><Zorva version=\"1.0\"/>");
}

TEST_F(ProfileTest, ARunEndingBeforeTheProfileWasReadKeepsIt)
{
    WriteProfile("<Zorva version=\"1.0\"><Art name=\"moon\"><Col name=\"x5\" r=\"0\" g=\"0\" b=\"0\"/></Art></Zorva>");
    const Bytes before = ReadBytes(ProfileFile());
    Kernel::CKernelRegistry().SetString(u"Art", u"moon");
    {
        FileKernel k(RootText());
        k.kernel.searcher->Post();
        ASSERT_TRUE(WaitFor([] { return LoadStage.load() >= 2; }, std::chrono::seconds(10)));
        RequestQuit(); // e.g. the system shuts down while loading
    }
    EXPECT_EQ(ReadBytes(ProfileFile()), before);
    // No picture was current yet: the remembered one stays.
    std::u16string art;
    EXPECT_TRUE(Kernel::CKernelRegistry().QueryString(u"Art", art));
    EXPECT_EQ(art, u"moon");
}

// Runs `body` in a child process of its own (the profile is looked for once per run, and a
// report must not leak into the next case) and returns what it found wrong, empty when nothing.
std::string InAChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string wrong;
        try {
            wrong = body();
        } catch (...) {
            wrong = "an exception left the run";
        }
        if (!wrong.empty() && write(fds[1], wrong.data(), wrong.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string wrong;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        wrong.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        wrong += " (the run ended abnormally)";
    return wrong;
}

// The files the profile's folder holds beside the profile itself whose names start so.
std::vector<fs::path> FilesStartingWith(std::string_view prefix)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(ProfileFile().parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

const std::string kMoonFive = "<?xml version=\"1.0\"?><Zorva version=\"1.0\"><Art name=\"moon\">"
                              "<Col name=\"x5\" r=\"0.250000\" g=\"0.500000\" b=\"0.750000\"/></Art></Zorva>";
const std::string kMoonSeven = "<?xml version=\"1.0\"?><Zorva version=\"1.0\"><Art name=\"moon\">"
                               "<Col name=\"x7\" r=\"1.000000\" g=\"0.000000\" b=\"0.000000\"/></Art></Zorva>";

// A profile container of the document, as the program writes one.
Bytes Sealed(const std::string& xml)
{
    Bytes bytes;
    File::BuildContainer(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), File::kProfileName, bytes);
    return bytes;
}

// Loads to the end in this process and tells what differs from: moon's region 5 as `five`
// (white when not given), region 7 white, no failure reported.
std::string LoadAndCheck(const std::u16string& root, std::optional<std::array<float, 3>> five)
{
    std::string wrong;
    ReportCapture reports;
    FileKernel k(root);
    k.kernel.searcher->Post();
    if (!DriveLoading())
        wrong += "loading did not end;";
    if (ErrorReported.load() || !reports.Reports().empty())
        wrong += "a failure was reported;";
    const auto& colours = k.Store().FindPicture(u"moon")->second.colours;
    const std::array<float, 3> want = five.value_or(std::array<float, 3>{1.0f, 1.0f, 1.0f});
    if (colours[5].r != want[0] || colours[5].g != want[1] || colours[5].b != want[2])
        wrong += "region 5 is not the last good colour;";
    if (!colours[7].IsOpaqueWhite())
        wrong += "region 7 came from the damaged profile;";
    return wrong;
}

// The profile gets damaged on disk (by a failing disk, a cut-off copy, a bad sector): the next
// start loads the generation before it, reports nothing, and keeps the damaged bytes aside.
TEST_F(ProfileTest, ADamagedProfileGivesWayToThePreviousGenerationWithoutAReport)
{
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> damage;
    } cases[] = {
        {"one byte flipped", [](Bytes b) { b[b.size() / 2] ^= 0x01; return b; }},
        {"truncated",
         [](Bytes b) {
             b.erase(b.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(16, b.size())), b.end());
             return b;
         }},
        {"empty", [](const Bytes&) { return Bytes(); }},
        {"a colour that is not a number",
         [](const Bytes&) { return Sealed("<Zorva><Art name=\"moon\"><Col name=\"x7\" r=\"red\" g=\"0\" b=\"0\"/></Art></Zorva>"); }},
        {"broken XML", [](const Bytes&) { return Sealed("<Zorva><Art name=\"moon\">"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& f : FilesStartingWith("profile"))
            fs::remove(f);
        // The previous generation colours region 5, the profile region 7.
        WriteProfile(kMoonFive);
        const Bytes good = ReadBytes(ProfileFile());
        WriteBytes(ProfileFile().parent_path() / WideToUtf8(File::kPreviousProfileName), good);
        WriteProfile(kMoonSeven);
        const Bytes damaged = c.damage(ReadBytes(ProfileFile()));
        WriteBytes(ProfileFile(), damaged);

        EXPECT_EQ(InAChild([&] { return LoadAndCheck(RootText(), std::array<float, 3>{0.25f, 0.5f, 0.75f}); }), "");
        // The damaged bytes are still on disk, under a name no stage lists; the good generation is
        // back in the profile's place.
        const auto aside = FilesStartingWith(WideToUtf8(File::kDamagedProfilePrefix));
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), damaged);
        EXPECT_EQ(aside[0].string().find(".zorva-"), std::string::npos);
        // (Put back in its place, then kept as the previous generation by the run's own save.)
        EXPECT_EQ(ReadBytes(ProfileFile().parent_path() / WideToUtf8(File::kPreviousProfileName)), good);
        // The next start reads the restored profile as usual.
        EXPECT_EQ(InAChild([&] { return LoadAndCheck(RootText(), std::array<float, 3>{0.25f, 0.5f, 0.75f}); }), "");
        EXPECT_EQ(FilesStartingWith(WideToUtf8(File::kDamagedProfilePrefix)).size(), 1u);
    }
}

TEST_F(ProfileTest, WhenNoGenerationReadsThePicturesStartWhiteWithoutAReport)
{
    const fs::path previous = ProfileFile().parent_path() / WideToUtf8(File::kPreviousProfileName);
    struct Case {
        const char* what;
        std::optional<Bytes> profile, older;
    } cases[] = {
        {"both damaged", Bytes(64, 7), Bytes(48, 9)},
        {"the only one damaged", Bytes(64, 7), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& f : FilesStartingWith("profile"))
            fs::remove(f);
        WriteBytes(ProfileFile(), *c.profile);
        if (c.older)
            WriteBytes(previous, *c.older);
        EXPECT_EQ(InAChild([&] { return LoadAndCheck(RootText(), std::nullopt); }), "");
        std::vector<Bytes> kept;
        for (const fs::path& f : FilesStartingWith(WideToUtf8(File::kDamagedProfilePrefix)))
            kept.push_back(ReadBytes(f));
        std::vector<Bytes> expected{*c.profile};
        if (c.older)
            expected.push_back(*c.older);
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
        // The run's own save wrote a fresh profile of white pictures.
        EXPECT_EQ(DecodeOurselves(ProfileFile()), "<?xml version=\"1.0\"?><Zorva version=\"1.0\"/>");
    }
}

TEST_F(ProfileTest, APreviousGenerationWithoutTheProfileTakesItsPlace)
{
    WriteProfile(kMoonFive);
    const Bytes good = ReadBytes(ProfileFile());
    fs::rename(ProfileFile(), ProfileFile().parent_path() / WideToUtf8(File::kPreviousProfileName));
    EXPECT_EQ(InAChild([&] { return LoadAndCheck(RootText(), std::array<float, 3>{0.25f, 0.5f, 0.75f}); }), "");
    EXPECT_EQ(ReadBytes(ProfileFile().parent_path() / WideToUtf8(File::kPreviousProfileName)), good);
    EXPECT_NE(DecodeOurselves(ProfileFile()).value_or("").find("name=\"x5\""), std::string::npos);
}

// A store whose saved profile is large enough that saving takes a while.
void FillStore(File::CContentStore& store, float shade)
{
    for (int p = 0; p < 8; ++p) {
        File::ArtRecord art;
        for (std::size_t i = 1; i < File::kRegionCount; ++i)
            art.colours[i].Assign(shade, static_cast<float>(i % 256) / 255.0f, static_cast<float>(p) / 16.0f, 1.0f);
        store.AddPicture(u"picture" + Utf8ToWide(std::to_string(p)), std::move(art));
    }
}

bool IsGeneration(const fs::path& file)
{
    return file.filename() == File::kProfileName || file.filename() == File::kPreviousProfileName;
}

bool SavingFileExists(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (!IsGeneration(entry.path()))
            return true;
    return false;
}

TEST(ProfileSave, AProcessKilledWhileSavingLeavesAWholeProfile)
{
    PrivateHome home;
    const fs::path folder = ProfileFile().parent_path();
    fs::create_directories(folder);
    {
        File::CContentStore first;
        FillStore(first, 0.25f);
        ASSERT_TRUE(File::SaveProfile(first));
    }
    std::mt19937 rng(12345);
    int killedWhileWriting = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            File::CContentStore store;
            FillStore(store, round % 2 ? 0.5f : 0.75f);
            for (;;)
                File::SaveProfile(store);
        }
        if (round % 2 == 0) {
            // At a random moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
        } else {
            // While the new file is being written: stop the child now and then until it is caught
            // with its temporary file open (on a slow or loaded machine that may take many tries;
            // the bound is only against a save that never writes).
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
                kill(child, SIGSTOP);
                waitpid(child, nullptr, WUNTRACED);
                if (SavingFileExists(folder))
                    break;
                kill(child, SIGCONT);
            }
        }
        killedWhileWriting += SavingFileExists(folder);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        for (const auto& entry : fs::directory_iterator(folder))
            if (!IsGeneration(entry.path()))
                fs::remove(entry.path());
        // Both generations are whole.
        for (const fs::path& file : {ProfileFile(), folder / WideToUtf8(File::kPreviousProfileName)}) {
            if (file != ProfileFile() && !fs::exists(file))
                continue; // no save has kept a previous generation yet
            const std::optional<std::string> doc = DecodeOurselves(file);
            ASSERT_TRUE(doc.has_value()) << "round " << round << " " << file;
            EXPECT_NE(doc->find("<Art name=\"picture7\">"), std::string::npos) << "round " << round;
            EXPECT_EQ(doc->substr(doc->size() - 14), "</Art></Zorva>");
        }
    }
    EXPECT_GE(killedWhileWriting, 5);
    // The last save that finished is there, read by the other implementation as well.
    EXPECT_NE(DecodeWithTools(ProfileFile(), home.Temp()).find("<Art name=\"picture0\">"), std::string::npos);
}

TEST(ProfileSave, EachSaveKeepsTheGenerationBeforeIt)
{
    PrivateHome home;
    const fs::path folder = ProfileFile().parent_path();
    fs::create_directories(folder);
    const fs::path previous = folder / WideToUtf8(File::kPreviousProfileName);
    std::vector<std::optional<std::string>> saved;
    for (float shade : {0.25f, 0.5f, 0.75f}) {
        File::CContentStore store;
        FillStore(store, shade);
        ASSERT_TRUE(File::SaveProfile(store));
        saved.push_back(DecodeOurselves(ProfileFile()));
        ASSERT_TRUE(saved.back().has_value());
        if (saved.size() > 1) {
            EXPECT_EQ(DecodeOurselves(previous), saved[saved.size() - 2]);
        }
    }
    // A profile damaged while the program ran is kept aside, not made the previous generation.
    Bytes damaged = ReadBytes(ProfileFile());
    damaged[damaged.size() / 3] ^= 0x80;
    WriteBytes(ProfileFile(), damaged);
    File::CContentStore store;
    FillStore(store, 0.125f);
    ASSERT_TRUE(File::SaveProfile(store));
    EXPECT_EQ(DecodeOurselves(previous), saved[1]);
    EXPECT_NE(DecodeOurselves(ProfileFile()), std::nullopt);
    std::vector<Bytes> aside;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(WideToUtf8(File::kDamagedProfilePrefix), 0) == 0)
            aside.push_back(ReadBytes(entry.path()));
    EXPECT_EQ(aside, std::vector<Bytes>{damaged});
}

TEST(ProfileSave, AFailedWriteKeepsTheOldProfile)
{
    PrivateHome home;
    fs::create_directories(ProfileFile().parent_path());
    File::CContentStore old;
    FillStore(old, 0.25f);
    ASSERT_TRUE(File::SaveProfile(old));
    const Bytes before = ReadBytes(ProfileFile());

    // A disk that fills up half way through the write.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(before.size() / 2), RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    File::CContentStore changed;
    FillStore(changed, 0.5f);
    EXPECT_FALSE(File::SaveProfile(changed));
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);

    EXPECT_EQ(ReadBytes(ProfileFile()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(ProfileFile().parent_path()), fs::directory_iterator()), 1);
}

} // namespace
// The red of picture0's region 1 as the profile on disk holds it.
std::optional<float> SavedShade(const fs::path& file)
{
    std::vector<File::ArtColours> contents;
    std::string why;
    if (!File::ReadProfileBytes(ReadBytes(file), contents, why))
        return std::nullopt;
    for (const File::ArtColours& art : contents)
        if (art.picture == u"picture0" && !art.regions.empty() && art.regions[0].index == 1)
            return art.regions[0].r;
    return std::nullopt;
}

TEST(ProfileSave, SnapshotsAreWrittenLatestLastWhateverTheOrderTheirWritersRun)
{
    PrivateHome home;
    fs::create_directories(ProfileFile().parent_path());
    File::CContentStore store;
    FillStore(store, 0.25f);
    const File::ProfileSnapshot earlier = File::TakeProfileSnapshot(store);
    // The colouring page's colours stand in for its picture's record; the record stays.
    File::PictureEntry* owner = store.FindPicture(u"picture0");
    std::vector<GUI::CColorIdxGeneric> page(owner->second.colours);
    page[1].Assign(0.5f, 0.0f, 0.0f, 1.0f);
    const File::ProfileSnapshot later = File::TakeProfileSnapshot(store, owner, &page);
    ASSERT_TRUE(File::WriteProfileSnapshot(later));
    EXPECT_TRUE(File::WriteProfileSnapshot(earlier));
    EXPECT_EQ(SavedShade(ProfileFile()), 0.5f);
    EXPECT_EQ(owner->second.colours[1].r, 0.25f);

    // Many snapshots queued at once for six workers: the last one taken ends on disk and stays.
    Kernel::CPersistentSingleton kernel{Kernel::CPersistentSingleton::Bare{}};
    kernel.pool.Emplace(6u);
    constexpr int kSnapshots = 40;
    for (int n = 1; n <= kSnapshots; ++n) {
        owner->second.colours[1].Assign(static_cast<float>(n) / 64.0f, 0, 0, 1);
        ASSERT_TRUE(File::SaveProfileInBackground(File::TakeProfileSnapshot(store)));
    }
    const float last = static_cast<float>(kSnapshots) / 64.0f; // exact in six decimals
    EXPECT_TRUE(WaitFor([&] { return SavedShade(ProfileFile()) == last; }, std::chrono::seconds(60),
                        std::chrono::milliseconds(20)));
    kernel.pool.Reset();
    EXPECT_EQ(SavedShade(ProfileFile()), last);
}

} // namespace Zorva::Testing
