// The top of the colouring book's scene: the page numbers and the pointer flag, the world with
// its wooden background, busy pointer and loading page, and (once everything is loaded) the
// page set.
#pragma once

#include "gui/dialog.h"
#include "gui/page.h"
#include "kernel/owned.h"
#include "renderer/scene.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Zorva::GUI {

class CXBOXThread;

// The busy pointer: a spinning metallic ring at the pointer while input is not taken.
class CTorus : public Renderer::CMetallic {
public:
    CTorus();
    bool IsVisible() override;
    void Transform(Renderer::Matrix& m) override;
};

} // namespace Zorva::GUI

namespace Zorva {

// PointerEnabled := the print page is not current and loading has finished.
void RefreshPointerEnabled();

} // namespace Zorva

class CWorld : public Zorva::Renderer::CWorldGrCombine {
public:
    CWorld();
    ~CWorld() override;
    // Replaces the incoming matrix with the layout scale and writes the light position in view
    // space into the scene constant buffer.
    void Transform(Zorva::Renderer::Matrix& m) override;

    // Shown until loading has finished.
    class CZorvaSplashPage : public Zorva::GUI::CDialogBox {
    public:
        CZorvaSplashPage();
        bool IsVisible() override;
    };

    // The page set (book/pages.h).
    class CFullRequirements;

    // Stores the page set (destroying an earlier one) and makes it the last child.
    void SetPages(std::unique_ptr<Zorva::Renderer::CWorldGrCombine> pages);
    Zorva::Renderer::CWorldGrCombine* Pages() const { return pages_.get(); }

private:
    Zorva::GUI::CWoodenBackground background_;
    Zorva::GUI::CTorus torus_;
    CZorvaSplashPage splash_;
    // The game controller's thread, from the world's making until the pages are gone.
    Zorva::Owned<Zorva::GUI::CXBOXThread> gamepad_;
    std::unique_ptr<Zorva::Renderer::CWorldGrCombine> pages_;
};

namespace Zorva::Book {
// Makes the world at the loading stage that needs it and hangs it under the scene root.
void CreateWorld();
// The loading stage that builds the pages: once loading has finished.
void CreatePages();
// Points the renderer's scene factories at the book.
void InstallSceneFactories();
// Makes and starts the world's game controller thread; set where the program is assembled (none
// in programs without one).
extern Owned<GUI::CXBOXThread> (*StartGamepadThread)();
} // namespace Zorva::Book
