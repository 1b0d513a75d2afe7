// The two information pages behind the settings page: the credits, and the description with the
// product's title, audience, version, legal notice and logo. Their texts are laid out once, in the
// language of the run, as blocks that get darker and go down the page. Render thread only.
#pragma once

#include "gui/buttons.h"
#include "gui/dialog.h"
#include "kernel/text.h"

namespace Zorva::Kernel {
struct CFontMetrics;
}

namespace Zorva::GUI {

// Where the next text block goes (row and column in text units) and how bright it is.
struct TextBlockPen {
    float row = 0.0f;
    float column = 0.0f;
    float level = 0.5f;
};

// Text blocks: scale 0.475, colour (level, 0, 0.2 x level, 1); after each block the level drops
// by 0.075 and the row by 0.4845 x (2 + 0.91 x line breaks) line heights.
inline constexpr float kTextBlockScale = 0.475f;
inline constexpr float kTextBlockLevelStep = 0.075f;
// Lays the current language's slot of `text` out at the pen and moves the pen on.
void LayoutTextBlock(Renderer::CVertices<Renderer::VERTEXFONT>& collection, const Kernel::CFontMetrics& font,
                     const LocalizedText& text, TextBlockPen& pen);
// The same into a dialog's text, with the program's font.
void AddTextBlock(CDialog& dialog, const LocalizedText& text, TextBlockPen& pen);

// A full-screen information page of the settings page with one OK button back to it.
class CAboutDialogGeneric : public CDialog {
public:
    CAboutDialogGeneric(Page page, const LocalizedText& title);
    bool IsVisible() override;

    class COKButton : public COneToolbarButtonGeneric {
    public:
        explicit COKButton(Page page);
        void OnClick() override;
    };

protected:
    Page page_;
    COKButton ok_;
};

// The credits: eight blocks, a role and the people (or the voices) each.
class CAboutDialog : public CAboutDialogGeneric {
public:
    CAboutDialog();
};

// The product: its full title, the audience, the version, the legal notice, and the logo
// blended over the page.
class CDescDialog : public CAboutDialogGeneric {
public:
    CDescDialog();

    // The logo's own square quad above the text; its texture in slot 4 outside the depth pass.
    class CLogoTexture : public Renderer::CTexturedShader {
    public:
        static constexpr std::array<float, 4> kRect{-0.25f, -0.05f, 0.25f, 0.45f};
        CLogoTexture();
    };

private:
    CLogoTexture logo_;
};

} // namespace Zorva::GUI
