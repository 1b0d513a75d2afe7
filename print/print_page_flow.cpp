/*
 * Two render-thread hooks for printing: one attaches a new print snapshot to the current page set,
 * the other leaves the print page once the print has ended.
 */
#include "print/print_page_flow.h"

#include "book/book.h"
#include "book/pages.h"
#include "gui/sound.h"
#include "print/print_flow.h"
#include "print/sketch.h"

namespace Zorva::Print {

void GiveSnapshotToPages()
{
    // Does nothing without a page set; otherwise replaces any earlier snapshot with a new one.
    if (CWorld::CFullRequirements* pages = CWorld::CFullRequirements::Current(); pages != nullptr)
        pages->sketch = std::make_unique<Renderer::CSketch>();
}

void ReturnWhenPrinted()
{
    const PrintOutcome outcome = TakePrintOutcome();
    // An outcome that arrives after the child has left the print page is dropped, with no jingle
    // and no page switch.
    if (outcome == PrintOutcome::None || CurrentPage.load() != Page::Printing)
        return;
    if (outcome == PrintOutcome::Failed)
        GUI::PlayJingle(u"no");
    Book::SwitchPage(Page::Colouring);
}

} // namespace Zorva::Print
