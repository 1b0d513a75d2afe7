/*
 * A full-screen printing message page, shown only while the current page is Printing.
 */
#include "book/print_page.h"

#include "gui/page.h"

namespace Zorva::Print {

CPrintDialog::CPrintDialog() : CDialogBox(Texts::TextProductFullTitle, Texts::TextPrinting) {}

bool CPrintDialog::IsVisible()
{
    return CurrentPage.load() == Page::Printing;
}

} // namespace Zorva::Print
