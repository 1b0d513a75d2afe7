/*
 * Builds the two information pages shown from the settings page: the credits and the product
 * description. Each is a full-screen dialog whose text is laid out once, in its constructor, as a
 * run of blocks. A TextBlockPen carries the row and brightness from one block to the next, and
 * each block lowers both. Both pages have an OK button that returns to the settings page, and each
 * page counts as visible only while the current page is its own.
 */
#include "book/about.h"

#include "book/book.h"
#include "kernel/font_metrics.h"
#include "kernel/persistent_singleton.h"
#include "kernel/version.h"

#include <algorithm>

namespace Zorva::GUI {
namespace {

// The OK button's rectangle is built from these: -kEdge first, kBottomRow second, and kRadius for
// the other two values.
constexpr float kRadius = 0.0442681f;
constexpr float kBottomRow = -0.47625f;
constexpr float kEdge = 0.901627f;

// Where the pages' blocks start: the credits near the top, the description under the logo.
constexpr TextBlockPen kCreditsStart{0.75f, -0.6f, 0.5f};
constexpr TextBlockPen kDescriptionStart{-0.1f, -0.6f, 0.5f};

} // namespace

void LayoutTextBlock(Renderer::CVertices<Renderer::VERTEXFONT>& collection, const Kernel::CFontMetrics& font,
                     const LocalizedText& text, TextBlockPen& pen)
{
    const std::u16string& slot = SelectText(text);
    // The line breaks are counted in the slot actually shown, so the pen's drop follows the line
    // count of the current language.
    const auto breaks = static_cast<float>(std::count(slot.begin(), slot.end(), u'\n'));
    LayoutText(collection, font, kTextBlockScale, {pen.level, 0, 0.2f * pen.level, 1}, pen.row, pen.column, slot);
    // A block's lines are 1.02 x scale = 0.4845 line heights apart; the next block starts a
    // little less than one empty line below this one.
    pen.level -= kTextBlockLevelStep;
    // Worked example: a block with one line break moves the pen down 0.4845 x 2.91 ≈ 1.41 line
    // heights, and a single-line block moves it down 0.969.
    pen.row -= font.lineHeight * 0.4845f * (2.0f + 0.91f * breaks);
}

void AddTextBlock(CDialog& dialog, const LocalizedText& text, TextBlockPen& pen)
{
    LayoutTextBlock(dialog.Text().collection, *Kernel::Singleton().fontMetrics, text, pen);
}

CAboutDialogGeneric::COKButton::COKButton(Page page)
    : COneToolbarButtonGeneric(page, {-kEdge, kBottomRow, kRadius, kRadius}, {0.5f, 1, 0.5f, 1}, {u"focus"}, u"ok")
{
}

void CAboutDialogGeneric::COKButton::OnClick()
{
    // The same button class serves both information pages, and from either page it returns to the
    // settings page.
    Book::SwitchPage(Page::Settings);
}

CAboutDialogGeneric::CAboutDialogGeneric(Page page, const LocalizedText& title)
    : CDialog({-1, -1, 1, 1}, title, false), page_(page), ok_(page)
{
}

bool CAboutDialogGeneric::IsVisible()
{
    // Both dialogs exist at the same time; the shared atomic current page decides which one, if
    // either, is drawn.
    return CurrentPage.load() == page_;
}

CAboutDialog::CAboutDialog() : CAboutDialogGeneric(Page::About, Texts::TextAboutAuthors)
{
    // The blocks go down the page in this order and get darker as they go: the first is laid out
    // at level 0.5, the second at 0.425.
    TextBlockPen pen = kCreditsStart;
    for (const LocalizedText* credit :
         {&Texts::TextCreditManager, &Texts::TextCreditTesters, &Texts::TextCreditPictures, &Texts::TextCreditReview,
          &Texts::TextCreditTranslation, &Texts::TextCreditMusic, &Texts::TextCreditVoices, &Texts::TextCreditLegal})
        AddTextBlock(*this, *credit, pen);
    // The text is built only after every block has been laid out into the collection.
    BuildText(text_);
    Add(&ok_);
}

CDescDialog::CLogoTexture::CLogoTexture() : CTexturedShader(6, u"logo", u"ghost")
{
    SetMesh(UploadFlatQuad(kRect));
}

CDescDialog::CDescDialog() : CAboutDialogGeneric(Page::Description, Texts::TextAboutApplication)
{
    const auto [legal, version] = ReadVersionInfo();
    TextBlockPen pen = kDescriptionStart;
    AddTextBlock(*this, Texts::TextProductFullTitle, pen);
    AddTextBlock(*this, Texts::TextAgeNote, pen);
    AddTextBlock(*this, JoinText(Texts::TextVersionLabel, LocalizedText::Same(version)), pen);
    AddTextBlock(*this, JoinText(LocalizedText::Same(legal + u"\n"), Texts::TextRightsReserved), pen);
    BuildText(text_);
    Kernel::CDirect3DSingleton& root = *Kernel::SceneRoot();
    // Children are added in this order so that the logo falls between the root's setBlend and
    // resetBlend entries, and the OK button comes after both.
    Add(&root.setBlend);
    Add(&logo_);
    Add(&root.resetBlend);
    Add(&ok_);
}

} // namespace Zorva::GUI
