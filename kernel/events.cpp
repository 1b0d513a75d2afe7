/*
 * Holds the frame clock, the keep-moving flag and one registry of listener lists for the three
 * channels. Fire walks a channel's list while counting nesting in `firing_`. An Unregister during
 * a walk nulls entries and sets `holes_` instead of erasing, so the walk's indices stay valid, and
 * the outermost Fire compacts every list. A CTimeLerp registers in the frame channel when built
 * and leaves through COnEvent's destructor. After Begin stamps `start`, each frame advances it and
 * asks for another frame until the run ends.
 */
#include "kernel/events.h"

#include <algorithm>
#include <utility>

namespace Zorva {

double FrameTime = 0.0;

namespace Kernel {
namespace {
bool g_moving = false; // render thread only
} // namespace

void KeepMoving()
{
    g_moving = true;
}

bool TakeMoving()
{
    // Returns the flag and clears it, so each request is consumed by exactly one frame.
    return std::exchange(g_moving, false);
}

COnEvent::~COnEvent()
{
    CEventRegistry::Instance().Unregister(this);
}

CEventRegistry& CEventRegistry::Instance()
{
    static CEventRegistry registry;
    return registry;
}

void CEventRegistry::Register(Channel channel, COnEvent* listener)
{
    // Nothing rejects a duplicate: a listener registered twice is called twice per Fire, and
    // Unregister removes both entries.
    channels_[static_cast<std::uint32_t>(channel)].push_back(listener);
}

void CEventRegistry::Unregister(COnEvent* listener)
{
    for (auto& list : channels_) {
        if (firing_ > 0) {
            // The list is being walked: leave a hole, compacted when the outermost Fire ends.
            for (COnEvent*& l : list)
                if (l == listener) {
                    l = nullptr;
                    holes_ = true;
                }
        } else {
            list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        }
    }
}

void CEventRegistry::Fire(Channel channel)
{
    auto& list = channels_[static_cast<std::uint32_t>(channel)];
    ++firing_;
    // The size is re-read on every pass and the list is indexed rather than iterated, so listeners
    // pushed during the walk are reached in the same Fire despite reallocation.
    for (size_t i = 0; i < list.size(); ++i) {
        COnEvent* l = list[i];
        if (l == nullptr)
            continue;
        bool goOn = true;
        switch (channel) {
        case Channel::Frame:
            goOn = l->OnFrame();
            break;
        case Channel::Press:
            goOn = l->OnPress();
            break;
        case Channel::Release:
            goOn = l->OnRelease();
            break;
        }
        if (!goOn)
            break;
    }
    // Only the outermost Fire compacts, since a nested one leaves `firing_` above zero.
    if (--firing_ == 0 && holes_) {
        for (auto& each : channels_)
            each.erase(std::remove(each.begin(), each.end(), nullptr), each.end());
        holes_ = false;
    }
}

size_t CEventRegistry::Count(Channel channel) const
{
    const auto& list = channels_[static_cast<std::uint32_t>(channel)];
    // Holes left by Unregister are not counted.
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](COnEvent* l) { return l != nullptr; }));
}

CTimeLerp::CTimeLerp(double duration_, double from_, double to_) : duration(duration_), from(from_), to(to_)
{
    CEventRegistry::Instance().Register(Channel::Frame, this);
}

float CTimeLerp::Value()
{
    if (start == 0.0)
        return static_cast<float>(from);
    if (start == -1.0)
        return static_cast<float>(to);
    // With start 10, duration 2, from 0 and to 1, a FrameTime of 11 gives 0.5; at FrameTime 12 or
    // later the run ends below and returns 1.
    if (start + duration > FrameTime)
        return static_cast<float>(from + (FrameTime - start) / duration * (to - from));
    start = -1.0;
    OnEnded();
    // OnEnded runs at every end, OnFirstEnded only at this object's first, because `endedOnce` is
    // never reset.
    if (!endedOnce.exchange(true))
        OnFirstEnded();
    return static_cast<float>(to);
}

void CTimeLerp::Begin()
{
    start = FrameTime;
    KeepMoving();
    OnStart();
}

bool CTimeLerp::OnFrame()
{
    // An idle or ended run does nothing and lets the channel go on.
    if (start <= 0.0)
        return true;
    Value();
    OnProgress();
    // The frame that reached the end shows the final value; only a run still under way needs more.
    if (start > 0.0)
        KeepMoving();
    return true;
}

} // namespace Kernel
} // namespace Zorva
