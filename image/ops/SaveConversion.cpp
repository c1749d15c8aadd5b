// The conversion a save makes when the writer cannot take the graphic's colour class. It lives
// with the colour reduction it calls, so that the pixel image's core does not include it.
#include "image/PGraphic.h"
#include "image/ops/ReduceColors.h"

// The copy a writer gets when this graphic's colour class is not writable.
std::unique_ptr<TPixelGraphic> TPixelGraphic::MakeSaveCopy(TPGColorRes Target) {
    auto copy = std::make_unique<TPixelGraphic>();
    copy->OnProgress = OnProgress;
    copy->OnProgressEnd = OnProgressEnd;
    copy->OnProgressStart = OnProgressStart;
    static constexpr TPGPixelFormat kFormat[8] = {pf1Bit, pf1Bit, pf4Bit, pf4Bit, pf4Bit, pf8Bit, pf8Bit, pf24Bit};
    copy->SetFormat(width_, height_, kFormat[Target]);
    switch (Target) {
    case pgcrBlackWhite: copy->SetPaletteIdent(pBlackWhite); break;
    case pgcr2Colors: ReduceColors(copy.get(), this, 2, false); break;
    case pgcr16Grays: copy->SetPaletteIdent(pGray16); break;
    case pgcr16SysColors: copy->SetPaletteIdent(pSys16); break;
    case pgcr16Colors: ReduceColors(copy.get(), this, 16, false); break;
    case pgcr256Grays: copy->SetPaletteIdent(pGray256); break;
    // 236 computed colours followed by the 16 system colours.
    case pgcr256Colors: ReduceColors(copy.get(), this, 252, true); break;
    default: break;
    }
    copy->CopyRect(this);
    copy->DerivePaletteIdent();
    return copy;
}
