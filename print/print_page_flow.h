// The print page's share of printing, on the render thread: the page set gets its print snapshot
// (attached on every visit of the print page), and once the print has ended the child is back on
// the colouring page, hearing "no" when nothing was printed.
#pragma once

namespace Zorva::Print {

// After the page set is built (again after a device rebuild).
void GiveSnapshotToPages();
// After every main pass.
void ReturnWhenPrinted();

} // namespace Zorva::Print
