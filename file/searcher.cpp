#include "file/searcher.h"

#include "file/container.h"
#include "file/content_store.h"
#include "file/database.h"
#include "file/profile.h"
#include "kernel/config.h"
#include "kernel/exceptions.h"
#include "kernel/folders.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "platform/raw_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <typeinfo>

namespace Zorva::File {
namespace {

// Stream and Art load once per run; a replay after a settings change lists only Auto again.
std::atomic<bool> g_contentListed{false};

std::u16string QualityFolder(std::uint32_t quality)
{
    return quality == 1 ? u"LvlMedium/" : quality == 2 ? u"Lvl10/" : u"Lvl9/";
}

// The listing's pattern "*.zorva-*", matched without regard to letter case as the resources'
// original file system did.
bool MatchesResourcePattern(const std::string& name)
{
    static constexpr std::string_view marker = ".zorva-";
    if (name.size() < marker.size())
        return false;
    for (size_t i = 0; i + marker.size() <= name.size(); ++i) {
        size_t j = 0;
        while (j < marker.size() &&
               static_cast<char>(name[i + j] >= 'A' && name[i + j] <= 'Z' ? name[i + j] + 32 : name[i + j]) == marker[j])
            ++j;
        if (j == marker.size())
            return true;
    }
    return false;
}

void Forward(KindHandler KindHooks::*hook, CFileHolderGeneric& file)
{
    const KindHandler& handler = GetKindHooks().*hook;
    if (handler)
        handler(file);
}

void AddArt(CFileHolderGeneric& file)
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore)
        return;
    kernel->contentStore->AddLoadedPicture(file.GetResourceName(), std::move(file.Raw()), std::move(file.Payload()));
}

// A listed resource file: its name and size.
struct ListedFile {
    std::u16string name;
    std::uint64_t size = 0;
};

// The resource files among a folder's entries, in the entries' order.
std::vector<ListedFile> ResourceFiles(const std::vector<Platform::FolderEntry>& entries)
{
    std::vector<ListedFile> files;
    for (const Platform::FolderEntry& entry : entries) {
        if (entry.isFolder || !MatchesResourcePattern(entry.name))
            continue;
        try {
            files.push_back({Utf8ToWide(entry.name), entry.size});
        } catch (const std::bad_cast&) {
            // not a name any resource can have
        }
    }
    return files;
}

// The folder's pictures are made known before any of them loads (see CContentStore::ExpectPictures).
void ExpectListedPictures(const std::vector<ListedFile>& files)
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore)
        return;
    std::vector<std::u16string> names;
    for (const ListedFile& file : files)
        if (ExtensionOf(file.name) == u".zorva-art")
            names.push_back(ResourceNameOf(file.name));
    if (!names.empty())
        kernel->contentStore->ExpectPictures(names);
}

void AddBlob(CFileHolderGeneric& file)
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore)
        return;
    std::vector<std::uint8_t> bytes(file.GetPayloadData(), file.GetPayloadData() + file.GetPayloadSize());
    kernel->contentStore->AddBlob(file.GetResourceName(), std::move(bytes));
}

// One step of a read-ahead chain on the pool; the searcher waits for it before it goes.
class CReadAheadStep : public Thread::ITask {
public:
    CReadAheadStep(CFileSearcher* owner, std::function<void()> work) : owner_(owner), work_(std::move(work))
    {
        owner_->TaskStarted();
    }
    ~CReadAheadStep() override { owner_->TaskEnded(); }
    void Run() override { work_(); }
    bool ReleaseAfterRun() override { return true; }

private:
    CFileSearcher* owner_;
    std::function<void()> work_;
};

// The files of the Boot2 stage and of the first content stage. The language folder is left to its
// stage: the content database may still change the language while Boot2 loads.
std::vector<CReadAhead::File> FilesToReadAhead(const std::u16string& root, std::uint32_t quality)
{
    std::vector<std::u16string> folders = PlanStage(3, root, u"", quality, LanguageId.load(), true).folders;
    for (const std::u16string& folder : PlanStage(6, root, u"", quality, LanguageId.load(), true).folders) {
        const std::u16string stream = root + u"Stream/";
        if (folder == stream || folder.rfind(stream, 0) != 0)
            folders.push_back(folder);
    }
    std::vector<CReadAhead::File> files;
    for (const std::u16string& folder : folders) {
        std::vector<Platform::FolderEntry> entries;
        int readError = 0;
        if (Platform::ListFolder(WideToUtf8(folder), entries, readError) != 0)
            continue; // its stage reports it
        std::sort(entries.begin(), entries.end(),
                  [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
        for (const ListedFile& file : ResourceFiles(entries))
            files.push_back({folder + file.name, file.size});
    }
    return files;
}

} // namespace

StagePlan PlanStage(std::uint32_t stage, const std::u16string& root, const std::u16string& userFolder,
                    std::uint32_t quality, std::uint16_t language, bool firstContentPass)
{
    StagePlan plan;
    switch (stage) {
    case 0:
        plan.folders = {root + u"Boot/"};
        plan.loadingStage = 1;
        break;
    case 3:
        plan.folders = {root + u"Boot2/", root + u"Boot2/" + QualityFolder(quality)};
        plan.loadingStage = 4;
        break;
    case 6:
        if (firstContentPass) {
            plan.folders = {root + u"Stream/", root + u"Stream/" + SelectText(Texts::LanguageFolder, language) + u"/",
                            root + u"Art/"};
        }
        plan.folders.push_back(root + u"Auto/");
        plan.folders.push_back(root + u"Auto/" + QualityFolder(quality));
        plan.loadingStage = 7;
        break;
    case 11:
        plan.folders = {userFolder};
        plan.loadingStage = 12;
        break;
    default:
        plan.loadingStage = stage;
        break;
    }
    return plan;
}

std::uint32_t CompletedStage(std::uint32_t stage)
{
    switch (stage) {
    case 1:
        return 2;
    case 4:
        return 5;
    case 7:
        return 8;
    default:
        return 13;
    }
}

CFileSearcher::CFileSearcher(std::u16string resourceRoot, std::u16string userFolder)
    : resourceRoot_(std::move(resourceRoot)), userFolder_(std::move(userFolder))
{
    handlers_ = {
        {u".zorva-snd", [](CFileHolderGeneric& f) { Forward(&KindHooks::sound, f); }},
        {u".zorva-strm", [](CFileHolderGeneric& f) { Forward(&KindHooks::stream, f); }},
        {u".zorva-db", ReadDatabaseFile},
        {u".zorva-blob", AddBlob},
        {u".zorva-msh", [](CFileHolderGeneric& f) { Forward(&KindHooks::mesh, f); }},
        {u".zorva-tex", [](CFileHolderGeneric& f) { Forward(&KindHooks::texture, f); }},
        {u".zorva-art", AddArt},
        {u".zorva-vsil", [](CFileHolderGeneric& f) { Forward(&KindHooks::vertexShader, f); }},
        {u".zorva-ps", [](CFileHolderGeneric& f) { Forward(&KindHooks::pixelShader, f); }},
    };
}

CFileSearcher::~CFileSearcher()
{
    // Holders and queued runs still point here; the pool outlives the searcher and drains them
    // (quickly once a quit is requested, since it then skips their work).
    hold_.Release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return refs_.load() <= 1 && outstanding_ == 0; });
}

const KindHandler* CFileSearcher::FindHandler(const std::u16string& extension) const
{
    const auto it = handlers_.find(extension);
    return it != handlers_.end() ? &it->second : nullptr;
}

bool CFileSearcher::ReleaseAfterRun()
{
    // The pool asks this once after each run (or skipped run) of a post: that post is over.
    TaskEnded();
    return false;
}

void CFileSearcher::TaskStarted()
{
    std::lock_guard lock(mutex_);
    ++outstanding_;
}

void CFileSearcher::TaskEnded()
{
    // Also the wake-up for a failure that a post or the merge met: its report is out by now.
    std::lock_guard lock(mutex_);
    --outstanding_;
    changed_.notify_all();
}

void CFileSearcher::Post()
{
    {
        std::lock_guard lock(mutex_);
        ++outstanding_;
        // Busy from the moment it is queued, so no one sees the previous stage's done flag.
        done_.store(false);
    }
    Kernel::Singleton().pool->Post(this);
}

void CFileSearcher::WaitUntilDone()
{
    // A failure stops the stage short of completion; the holders and the post still come back
    // after its report and wake this.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_.load() || !KeepWorking(); });
}

void CFileSearcher::AwaitStageChange(std::uint32_t stage, double seconds)
{
    // The frame step's own stages; the workers' completions and the merge's end notify under the
    // lock.
    if (stage == 2 || stage == 5 || stage == 8 || stage == 10 || stage >= 13)
        return;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return LoadStage.load() != stage || !KeepWorking(); });
}

void CFileSearcher::StartStage(std::uint32_t stage)
{
    WaitUntilDone();
    LoadStage.store(stage);
    Post();
}

void CFileSearcher::TakeReference()
{
    std::lock_guard lock(mutex_);
    refs_.fetch_add(1);
}

void CFileSearcher::GiveBackReference()
{
    // Nothing of the searcher is touched once the lock is let go: the destructor may be waiting.
    std::lock_guard lock(mutex_);
    if (refs_.fetch_sub(1) - 1 == 1 && !stageFailed_) {
        // Idle before the next stage is published, so whoever sees that stage sees it idle.
        done_.store(true);
        LoadStage.store(CompletedStage(LoadStage.load()));
    }
    changed_.notify_all();
}

void CFileSearcher::Run()
{
    hold_.Before(LoadStage.load());
    const std::u16string root = resourceRoot_.empty() ? GetResourceRoot() : resourceRoot_;
    const std::uint32_t stage = LoadStage.load();
    std::u16string userFolder;
    if (stage == 11)
        userFolder = userFolder_.empty() ? GetUserVersionFolder() : userFolder_;
    std::uint32_t quality = 1;
    if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->config)
        quality = kernel->config->current.quality;
    const bool firstContentPass = !g_contentListed.load();
    const StagePlan plan = PlanStage(stage, root, userFolder, quality, LanguageId.load(), firstContentPass);
    if (stage == 6 && firstContentPass)
        g_contentListed.store(true);
    LoadStage.store(plan.loadingStage);

    {
        std::lock_guard lock(mutex_);
        done_.store(false);
        stageFailed_ = false;
        refs_.fetch_add(1); // the listing's own
    }
    try {
        for (const std::u16string& folder : plan.folders) {
            const std::string folder8 = WideToUtf8(folder);
            std::vector<Platform::FolderEntry> entries;
            int readError = 0;
            const int openError = Platform::ListFolder(folder8, entries, readError);
            const bool anyMatch = std::any_of(entries.begin(), entries.end(),
                                              [](const Platform::FolderEntry& e) { return MatchesResourcePattern(e.name); });
            if (openError != 0 || !anyMatch)
                throw Exception::NoDataFound(FoldSystemError(openError != 0 ? openError : ENOENT),
                                             u"Searching resources folders error");
            std::sort(entries.begin(), entries.end(),
                      [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
            const std::vector<ListedFile> files = ResourceFiles(entries);
            ExpectListedPictures(files);
            for (const ListedFile& file : files)
                Kernel::Singleton().pool->Post(
                    new CZorvaFileHolder(this, folder + file.name, static_cast<std::uint32_t>(file.size)));
            if (readError != 0)
                throw Exception::NoDataFound(FoldSystemError(readError), u"cannot find files #2");
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stageFailed_ = true;
        }
        GiveBackReference();
        throw;
    }
    // The start: while Boot loads and the device and the world are made, the next stages' files
    // are read on the workers that would otherwise wait.
    if (stage == 0) {
        const int chains = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u));
        readAhead_.Start(FilesToReadAhead(root, quality), chains, [this](std::function<void()> work) {
            Kernel::Singleton().pool->Post(new CReadAheadStep(this, std::move(work)));
        });
    }
    GiveBackReference();
}

CZorvaFileHolder::CZorvaFileHolder(CFileSearcher* owner, std::u16string path, std::uint32_t fileSize)
    : CFileHolderGeneric(std::move(path), fileSize), owner_(owner)
{
    owner_->TakeReference();
}

CZorvaFileHolder::~CZorvaFileHolder()
{
    payload_ = {};
    raw_ = {};
    path_ = {};
    owner_->GiveBackReference();
}

void CZorvaFileHolder::Run()
{
    if (!KeepWorking())
        return;
    // The child's coloured pictures: a damaged profile gives way to the last good generation
    // without a report (see profile.h).
    if (NameKeyBytes(path_) == NameKeyBytes(kProfileName)) {
        if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->contentStore)
            LoadProfileGenerations(path_, *kernel->contentStore);
        return;
    }
    ReadResult read = owner_->ReadAhead().Take(path_, fileSize_);
    if (read.error)
        RaiseContainerError(read.error);
    // A picture or a music track keeps its decrypted file, still packed; every other kind its
    // unpacked payload.
    raw_ = std::move(read.raw);
    payload_ = std::move(read.payload);
    if (const KindHandler* handler = owner_->FindHandler(GetExtension()))
        (*handler)(*this);
}

} // namespace Zorva::File
