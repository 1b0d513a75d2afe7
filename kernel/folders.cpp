#include "kernel/folders.h"

#include "kernel/exceptions.h"
#include "kernel/strings.h"
#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace Zorva {
namespace {

// Removes the last element of a path (PathRemoveFileSpec); false when nothing was removed.
bool RemoveLastElement(std::u16string& path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos || path == u"/")
        return false;
    path.resize(slash == 0 ? 1 : slash);
    return true;
}

} // namespace

std::u16string GetExecutablePath()
{
    return Utf8ToWide(Platform::ExecutablePath());
}

std::u16string ProgramRootOf(const std::u16string& executablePath)
{
    std::u16string root = executablePath;
    if (!RemoveLastElement(root) || !RemoveLastElement(root))
        throw Exception::NoDataFound(E_FAIL, u"Incorrect path");
    if (root.back() != u'/')
        root.push_back(u'/');
    return root;
}

std::u16string GetProgramRoot()
{
    return ProgramRootOf(GetExecutablePath());
}

std::u16string GetResourceRoot()
{
    static std::once_flag once;
    static std::u16string root;
    std::call_once(once, [] { root = GetProgramRoot() + u"Res/"; });
    return root;
}

namespace {

// The book's folder inside a user folder; no home folder throws IOError "Folder".
std::u16string BookFolderIn(const std::string& userFolder)
{
    if (userFolder.empty())
        throw Exception::IOError(FoldSystemError(errno != 0 ? errno : ENOENT), u"Folder");
    return Utf8ToWide(userFolder) + u"Glimmerpen/";
}

} // namespace

std::u16string GetUserFolder()
{
    return BookFolderIn(Platform::DocumentsFolder());
}

std::u16string GetUserVersionFolder()
{
    return GetUserFolder() + u"1.0/";
}

std::u16string GetPicturesGalleryFolder()
{
    return BookFolderIn(Platform::PicturesFolder());
}

std::u16string GetOwnPicturesFolder()
{
    return GetPicturesGalleryFolder() + u"To colour/";
}

std::u16string MakeFolders(const std::u16string& base, const std::vector<std::u16string>& parts)
{
    std::u16string path = base;
    for (const std::u16string& part : parts) {
        path += part;
        const int rc = Platform::MakeFolder(WideToUtf8(path));
        if (rc != 0 && rc != EEXIST)
            throw Exception::IOError(FoldSystemError(rc), u"Create Dir: " + path);
    }
    return path;
}

std::u16string FileNameLower(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    return ToLower(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

const std::u16string& TemporaryFolderName()
{
    static const std::u16string name = u"ZorvanBook" + Utf8ToWide(LocalTimeStamp());
    return name;
}

namespace {

// Every object of the run shares one lifetime of the folder (the name is the run's).
struct FolderLifetime;
std::mutex g_lifetimeMutex;
std::weak_ptr<FolderLifetime> g_lifetime;

// Removes the folder when the last holder lets go, unless a new object took it up meanwhile.
struct FolderLifetime {
    std::string path;
    ~FolderLifetime()
    {
        std::lock_guard lock(g_lifetimeMutex);
        if (const auto successor = g_lifetime.lock(); successor && successor->path == path)
            return;
        if (const int rc = Platform::RemoveFolderTree(path); rc != 0)
            Platform::DebugOutput("The temporary folder " + path + " stays: error " + std::to_string(rc) + "\n");
    }
};

} // namespace

// The folder is created with mode 0700; an existing one is used only when it is a real folder of
// ours that nobody else can enter, since the fixed name in a shared /tmp could be taken first.
CTemporaryFolder::CTemporaryFolder()
{
    const std::string base = Platform::TemporaryFolder();
    const std::u16string path = Utf8ToWide(base) + TemporaryFolderName() + u"/";
    std::lock_guard lock(g_lifetimeMutex);
    const int rc = Platform::MakePrivateFolder(WideToUtf8(path));
    if (rc != 0)
        throw Exception::IOError(FoldSystemError(rc), u"Get Temporary Folder");
    path_ = path;
    std::shared_ptr<FolderLifetime> lifetime = g_lifetime.lock();
    if (!lifetime || lifetime->path != WideToUtf8(path)) {
        lifetime = std::make_shared<FolderLifetime>();
        lifetime->path = WideToUtf8(path);
        g_lifetime = lifetime;
    }
    lifetime_ = std::move(lifetime);
}

} // namespace Zorva
