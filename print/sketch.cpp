/*
 * Draws the current picture through its shader, with the palette map bound, into an off-screen
 * colour target the size of the picture's texture. It saves that target as a bitmap file in the
 * temporary folder and posts a print task to the kernel's worker pool. Render acts only in the
 * off-screen pass and hands the work to Capture, which draws and saves. Any failure there ends the
 * print as failed. PicturePath is static so that the task it creates reads the very file that
 * Capture wrote.
 */
#include "print/sketch.h"

#include "file/current_art.h"
#include "kernel/folders.h"
#include "kernel/persistent_singleton.h"
#include "kernel/thread.h"
#include "print/print_flow.h"
#include "print/texture_printer.h"

namespace Zorva::Renderer {
namespace {

// The whole target: u from 0 at the left to 1 at the right, v from 0 at the top to 1 at the bottom.
const VERTEXPANE kQuad[6] = {
    {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, -1, 1, 1, 1}, {-1, 1, 1, 0, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1},
};
// The six vertices already list both triangles with no shared corners, so the indices simply count
// 0 to 5.
const std::uint16_t kQuadIndices[6] = {0, 1, 2, 3, 4, 5};

// The palette map of the colouring page, read by the picture's shader.
constexpr char16_t kPaletteTexture[] = u":palette";
// The palette map is bound to this unit while the picture is drawn.
constexpr std::uint32_t kPaletteUnit = 5;
constexpr int kBlankTexShader = 0;

} // namespace

CSketch::CSketch() : CTexturedShader(kBlankTexShader, u"ghost", u"ghost")
{
    // The quad is uploaded once here; every later draw reuses this mesh.
    SetMesh(UploadMesh(kQuadIndices, 6, kIndex16, kQuad, sizeof kQuad));
}

std::u16string CSketch::PicturePath()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // With no kernel or no temporary folder the path is empty, and Capture treats that as a
    // failure.
    if (kernel == nullptr || !kernel->temporaryFolder)
        return {};
    return Print::PictureFilePath(kernel->temporaryFolder->Path());
}

void CSketch::Bind(const Matrix& m)
{
    // The quad fills the target as it stands.
    mainData_[0] = Matrix::Identity();
    mainData_[1] = Matrix::Identity();
    mainBuffer_.Update(mainData_);
    CTexturedShader::Bind(m);
}

HRESULT CSketch::Capture()
{
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    Kernel::CDirect3DSingleton* root = Kernel::SceneRoot();
    if (kernel == nullptr || root == nullptr || !kernel->currentArt || kernel->currentArt->current == nullptr ||
        !main_.vs)
        return E_FAIL;
    const std::u16string path = PicturePath();
    if (path.empty())
        return E_FAIL;
    // The picture is looked up by the current art's key. Both lookups must yield a non-null entry,
    // or the capture fails before any GL object is made.
    const auto picture = root->textures.Find(kernel->currentArt->current->first);
    const auto palette = root->textures.Find(kPaletteTexture);
    if (!picture || !*picture || !palette || !*palette)
        return E_FAIL;

    // The target takes the picture texture's own size, so the saved bitmap has one pixel per
    // texel. This can throw, which the guard in Render covers.
    target_.Create((*picture)->width, (*picture)->height);
    texture_.view = (*picture)->id;
    texture_.target = (*picture)->target;
    texture_.integer = (*picture)->integer;
    CSingleTexture paletteSlot;
    paletteSlot.view = (*palette)->id;
    paletteSlot.target = (*palette)->target;
    paletteSlot.BindTo(kPaletteUnit);

    target_.Begin();
    CTexturedShader::Render();
    // Restore comes before the save, so the frame's framebuffer and viewport are back even when
    // saving fails.
    target_.Restore();
    const HRESULT hr = SaveTextureToBitmapFile(target_, path);
    target_.Release();
    return hr;
}

void CSketch::Render()
{
    if (RenderPass != kPassOffscreen)
        return;
    // Releases the target on every exit, including an exception thrown out of Create. Running
    // after Capture's own Release does nothing, because Release zeroes the handles.
    struct ReleaseTarget {
        ColorTarget& target;
        ~ReleaseTarget() { target.Release(); }
    } release{target_};
    if (Failed(Capture())) {
        Print::FinishPrinting(Print::PrintOutcome::Failed);
        return;
    }
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // While the print tasks are closing, no task is queued and no outcome is reported.
    if (Print::CPrintTasks::Instance().Closing())
        return;
    if (!kernel->pool) {
        Print::FinishPrinting(Print::PrintOutcome::Failed);
        return;
    }
    // The task is handed to the pool as a raw pointer and is not deleted here; it asks for release
    // after running.
    auto* task = new Print::CTexturePrinter(PicturePath());
    // The desktop gets its cursor back while the task runs (a printer driver may want it).
    if (const auto& hook = Print::GetPrintHooks().desktopPointer)
        hook(true);
    // The flag is raised before Post so that it is already set when the task can run and clear it.
    Print::PrintInProgress.exchange(true);
    kernel->pool->Post(task);
}

} // namespace Zorva::Renderer
