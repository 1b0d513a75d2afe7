/*
 * Covers every display other than the primary one with a window showing the background picture.
 * RebuildSatellites reads the displays, turns them into rectangles and, under a mutex, drops,
 * rearranges or creates the manager held by the kernel. The manager decodes the "background" blob
 * once and shares it with every satellite it starts. Each satellite thread asks for its cover
 * window, then waits on its mailbox: it rescales the picture on Resized and ends on Close.
 * Destroying a satellite sends Close, joins the thread and then asks for the window to go.
 */
#include "app/satellites.h"

#include "file/content_store.h"
#include "kernel/exceptions.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"
#include "kernel/strings.h"
#include "kernel/text.h"

#include <algorithm>
#include <mutex>

namespace Zorva::GUI {
namespace {

// The loading stage from which the background blob may be in the store.
constexpr std::uint32_t kStageBackgroundLoaded = 2;

// Serialises the render thread's rebuild (loading) and the main thread's (display changes).
std::mutex g_rebuildMutex;

// Names the failed PNG decode step in the InvalidClass report; Pixels, None and any other step
// fall through to "SatGet".
std::u16string_view DecodeOperation(Platform::PictureStep step)
{
    switch (step) {
    case Platform::PictureStep::Input:
        return u"SatInvalid";
    case Platform::PictureStep::Format:
        return u"SatCoder";
    case Platform::PictureStep::Header:
        return u"SatDecode";
    case Platform::PictureStep::Size:
        return u"SatInit";
    case Platform::PictureStep::Pixels:
    case Platform::PictureStep::None:
        break;
    }
    return u"SatGet";
}

// With no kernel, no content store or no "background" blob this returns null and the satellites
// get no picture; a blob that is present but fails to decode throws instead.
std::shared_ptr<const Platform::Picture> DecodeBackground()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->contentStore)
        return nullptr;
    const std::vector<std::uint8_t>* blob = kernel->contentStore->FindBlob(u"background");
    if (blob == nullptr)
        return nullptr;
    auto picture = std::make_shared<Platform::Picture>();
    const Platform::PictureResult result = Platform::DecodePng(blob->data(), blob->size(), *picture);
    if (!result.Ok())
        throw Exception::InvalidClass(result.code, DecodeOperation(result.failed));
    return picture;
}

} // namespace

std::vector<Platform::Rect> SatelliteRectangles(const std::vector<Platform::Rect>& displays)
{
    std::vector<Platform::Rect> rectangles;
    if (displays.empty())
        return rectangles;
    const Platform::Rect& primary = displays.front();
    // Index 0 is the primary display. For example, given primary (0,0,1920x1080), a mirror at
    // (0,0,1920x1080) and two entries at (1920,0,1280x1024), the mirror is skipped and one
    // rectangle is left.
    for (size_t i = 1; i < displays.size(); ++i) {
        const Platform::Rect& r = displays[i];
        if (r.w <= 0 || r.h <= 0 || r.Intersects(primary))
            continue;
        if (std::find(rectangles.begin(), rectangles.end(), r) == rectangles.end())
            rectangles.push_back(r);
    }
    return rectangles;
}

CSatelliteManager::CSatelliteManager(const std::vector<Platform::Rect>& rectangles) : picture_(DecodeBackground())
{
    Rearrange(rectangles);
}

CSatelliteManager::~CSatelliteManager()
{
    for (std::unique_ptr<CSatellite>& satellite : satellites_)
        satellite.reset();
    satellites_.clear();
    // On the main thread the windows go now; elsewhere the main loop takes them down.
    Platform::ServiceCovers();
}

void CSatelliteManager::Rearrange(const std::vector<Platform::Rect>& rectangles)
{
    std::vector<std::unique_ptr<CSatellite>> next;
    next.reserve(rectangles.size());
    for (const Platform::Rect& r : rectangles) {
        // Matches on the exact rectangle, so a display that moved or changed size gets a new
        // satellite. The null check skips an entry already moved into `next` when `rectangles`
        // repeats a value.
        auto same = std::find_if(satellites_.begin(), satellites_.end(),
                                 [&](const std::unique_ptr<CSatellite>& s) { return s && s->Rectangle() == r; });
        if (same != satellites_.end()) {
            next.push_back(std::move(*same));
        } else {
            next.push_back(std::make_unique<CSatellite>(r, picture_));
            // The thread starts only once the satellite sits in its unique_ptr, so its address
            // stays fixed while the thread runs.
            next.back()->Start();
        }
    }
    // The new windows are asked for before the old ones close.
    std::swap(satellites_, next);
    // Each old satellite's destructor sends Close, joins, and requests uncovering; ServiceCovers
    // then acts on those requests.
    for (std::unique_ptr<CSatellite>& gone : next)
        gone.reset();
    Platform::ServiceCovers();
}

CSatelliteManager::CSatellite::CSatellite(Platform::Rect rectangle, std::shared_ptr<const Platform::Picture> picture)
    : rectangle_(rectangle), picture_(std::move(picture)), id_(Platform::NewCoverId()),
      mailbox_(std::make_shared<Platform::CoverMailbox>())
{
}

CSatelliteManager::CSatellite::~CSatellite()
{
    // Close must come before Join, or Take in Run would block the join forever. Uncovering waits
    // until the thread has stopped, so no later picture request can follow it.
    mailbox_->Put({Platform::CoverMessage::Kind::Close});
    Join();
    Platform::RequestUncover(id_);
}

std::shared_ptr<const Platform::Picture> CSatelliteManager::CSatellite::Scaled(int width, int height) const
{
    if (!picture_)
        return nullptr;
    // A new copy at the requested size; the shared original is never changed.
    return std::make_shared<const Platform::Picture>(Platform::ScalePicture(*picture_, width, height));
}

void CSatelliteManager::CSatellite::Run()
{
    Platform::RequestCover(id_, rectangle_, WideToUtf8(SelectText(Texts::TextProductTitle)),
                           Scaled(rectangle_.w, rectangle_.h), mailbox_);
    for (;;) {
        const Platform::CoverMessage message = mailbox_->Take();
        switch (message.kind) {
        case Platform::CoverMessage::Kind::Failed:
            // A Failed reply ends this thread by throwing.
            throw Exception::NullValue(E_FAIL, u"Cannot Create a Satellite");
        case Platform::CoverMessage::Kind::Created:
            break;
        case Platform::CoverMessage::Kind::Resized:
            Platform::RequestCoverPicture(id_, Scaled(message.width, message.height));
            break;
        case Platform::CoverMessage::Kind::Close:
            return;
        }
    }
}

void RebuildSatellites()
{
    // Before the background stage this returns without touching the satellites; a later call
    // builds them.
    if (LoadStage.load() < kStageBackgroundLoaded)
        return;
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr)
        return;
    // The displays are read inside the lock, so concurrent rebuilds each apply the layout they
    // read, one after the other.
    std::lock_guard lock(g_rebuildMutex);
    const std::vector<Platform::Rect> rectangles = SatelliteRectangles(Platform::Displays());
    Owned<CSatelliteManager>& satellites = kernel->satellites;
    if (rectangles.empty())
        satellites.Reset();
    else if (satellites)
        satellites->Rearrange(rectangles);
    else
        satellites.Emplace(rectangles);
}

} // namespace Zorva::GUI
