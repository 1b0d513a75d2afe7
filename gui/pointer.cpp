/*
 * Pointer() returns the stored event place while one is set, and otherwise loads the live atomics.
 * SetEventPlace(nullptr) switches back to the live pointer.
 */
#include "gui/pointer.h"

namespace Zorva::GUI {

std::atomic<float> PointerX{0.0f}, PointerY{0.0f};
std::atomic<float> CrayonX{0.0f}, CrayonY{0.0f};
std::atomic<bool> ButtonsOverride{false};

namespace {
// Render thread only.
bool g_eventPlaced = false;
PointerPlace g_eventPlace{};
} // namespace

PointerPlace Pointer()
{
    // The two coordinates are loaded separately.
    return g_eventPlaced ? g_eventPlace : PointerPlace{PointerX.load(), PointerY.load()};
}

void SetEventPlace(const PointerPlace* place)
{
    g_eventPlaced = place != nullptr;
    if (place != nullptr)
        g_eventPlace = *place;
}

} // namespace Zorva::GUI
