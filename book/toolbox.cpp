/*
 * Builds the colouring page's row of four toolbar buttons. Print and exit commit the colours,
 * print before switching to the printing page and exit after switching to selection. Blank clears
 * them, and help picks its spoken text by whether print shows.
 */
#include "book/toolbox.h"

#include "book/book.h"
#include "book/canvas.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/config.h"

namespace Zorva::GUI {

CToolbox::COneToolbarButton::COneToolbarButton(float x, const Rgba& tint, std::vector<std::u16string> sounds,
                                               const std::u16string& icon)
    : COneToolbarButtonGeneric(Page::Colouring, {x, kRow, kRadius, kRadius}, tint, std::move(sounds), icon)
{
}

CToolbox::CBlankButton::CBlankButton() : COneToolbarButton(-0.557755f, {0.5f, 1, 0.5f, 1}, {u"clear1", u"clear2"}, u"new")
{
}

void CToolbox::CBlankButton::OnClick()
{
    PaintDrag = false;
    Book::ClearColours();
}

CToolbox::CPrintButton::CPrintButton() : COneToolbarButton(-0.672379f, {1, 1, 1, 1}, {u"print1"}, u"print") {}

bool CToolbox::CPrintButton::IsVisible()
{
    const Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // With no kernel or no settings, printing counts as allowed.
    const bool allowed = kernel == nullptr || !kernel->config || kernel->config->current.printer;
    return allowed || ButtonsOverride.load();
}

void CToolbox::CPrintButton::OnClick()
{
    PaintDrag = false;
    Book::CommitColours();
    Book::SwitchPage(Page::Printing);
}

CToolbox::CHelpButton::CHelpButton(CPrintButton& print)
    : COneToolbarButton(-0.787003f, {0.5f, 0.5f, 1, 1}, {}, u"help"), print_(print)
{
}

void CToolbox::CHelpButton::OnClick()
{
    PaintDrag = false;
    // Asks print_ itself, so the help matches what the child sees, override included.
    Describe(print_.IsVisible() ? u"help_art_print" : u"help_art");
}

CToolbox::CExitButton::CExitButton() : COneToolbarButton(-0.901627f, {1, 0.125f, 0.125f, 1}, {u"exit1"}, u"no") {}

void CToolbox::CExitButton::OnClick()
{
    Book::SwitchPage(Page::Selection);
    PaintDrag = false;
    Book::CommitColours();
}

CToolbox::CToolbox(const std::array<float, 4>& rect, const std::u16string& title)
    : CGridDialog(rect, title), help_(print_)
{
    Add(&blank_);
    Add(&print_);
    Add(&help_);
    Add(&exit_);
}

} // namespace Zorva::GUI
